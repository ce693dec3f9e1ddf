// The picture worker's wasm (decoder.wasm): the page's worker (worker.js) puts a
// PNG file into this memory, calls decode and copies the pixels out.
#include <cstdlib>
#include <string>

#include "png_decode.h"

namespace {
// What decode answers: width, height, channels, the pixels' address (0 when it
// failed) and the address of the reason, a C string.
int g_answer[5];
std::string g_error;
}  // namespace

extern "C" {

__attribute__((used)) int* decode(const unsigned char* bytes, int length) {
    g_error.clear();
    sp::decoder::Pixels p = sp::decoder::decode_png(bytes, length < 0 ? 0 : static_cast<std::size_t>(length), &g_error);
    g_answer[0] = p.width;
    g_answer[1] = p.height;
    g_answer[2] = p.channels;
    g_answer[3] = static_cast<int>(reinterpret_cast<std::size_t>(p.data));
    g_answer[4] = static_cast<int>(reinterpret_cast<std::size_t>(g_error.c_str()));
    return g_answer;
}

__attribute__((used)) void release(unsigned char* pixels) {
    sp::decoder::Pixels p;
    p.data = pixels;
    sp::decoder::free_pixels(p);
}
}
