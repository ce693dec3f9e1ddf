#pragma once
// PNG decoding for the page's picture worker, with the stb_image reader that the
// browser build's SDL_image uses, so the pixels are the ones the page decoded on its
// main thread before. No SDL here: the worker is a small wasm of its own, and the
// native tests compile this file to compare its pixels with the window's.
#include <cstddef>
#include <string>

namespace sp::decoder {

// RGBA pixels (4 bytes a pixel, rows packed), whatever the file's colour type: the
// page's renderer takes RGBA as it is, where an RGB picture (an opaque background)
// cost a conversion of every pixel on the main thread. The values are those of
// SDL_image's stb reader; an opaque picture's alpha is 255.
struct Pixels {
    int width = 0, height = 0, channels = 0;
    unsigned char* data = nullptr;  // nullptr: not decoded (see error)
};

// bytes: a whole PNG file, checked already (picture_header.h). On failure data stays
// nullptr and error says why.
Pixels decode_png(const unsigned char* bytes, std::size_t length, std::string* error);
void free_pixels(Pixels& p);

}  // namespace sp::decoder
