#pragma once
// What a PNG file says about itself, read before any decoder sees it. A decoder only
// ever gets a file whose chunks all lie whole inside it and end with IEND at its very
// end, and whose size is within the caps below: so it reads nothing past the end (where
// libpng, fed by SDL_image, can loop for ever on stale data), and its work and memory
// are bounded by the file and the picture's size; and whose image data inflates to no
// more than its rows need (plus a small margin), so that no decompression bomb keeps a
// decoder inflating for seconds. No SDL here: the window, the browser build and the
// fuzzers share it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sp {

// The largest picture the game will decode: far above its own (2048 x 1536 at most),
// far below what a decoder could not hold.
constexpr int kMaxPictureSide = 8192;
constexpr long long kMaxPicturePixels = 4096LL * 4096;
constexpr std::size_t kMaxPictureFileBytes = 64u << 20;
// The bytes png_header() needs: the signature and the IHDR chunk.
constexpr std::size_t kPngHeaderBytes = 33;

struct PictureSize {
    int width = 0, height = 0;
};

// The size from the PNG signature and IHDR (the first kPngHeaderBytes), within the caps;
// or why not.
std::optional<std::string> png_header(std::string_view bytes, PictureSize& out);
// The whole file: the header as above, then every chunk whole and inside the file, an
// IDAT before IEND, and IEND last, ending the file; then the image data inflated and
// counted, stopping as soon as it passes what the rows need.
std::optional<std::string> check_png(std::string_view bytes, PictureSize& out);
// All of that but the inflating: for bytes bound for a decoder that counts the inflation
// itself, off the thread that must stay free (the page's picture worker runs check_png).
std::optional<std::string> check_png_chunks(std::string_view bytes, PictureSize& out);
// A size against the one the manifest declares (0 x 0: none declared).
std::optional<std::string> check_declared_size(const PictureSize& size, int declared_width, int declared_height);

}  // namespace sp
