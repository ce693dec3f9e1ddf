#pragma once
// PNG files built byte by byte, sound or broken on purpose, for the picture checks and
// the hostile-input tests: chunks with real CRCs, and image data in stored (not
// compressed) deflate blocks, so no library is needed to make them.
#include <algorithm>
#include <cstdint>
#include <string>

namespace pngbytes {

inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

inline std::string signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

// IHDR of an 8-bit RGBA picture.
inline std::string ihdr(std::uint32_t w, std::uint32_t h) {
    return chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5));
}

// IHDR of any bit depth, colour type and interlacing (0: none, 1: Adam7).
inline std::string ihdr(std::uint32_t w, std::uint32_t h, int depth, int colour, int interlace) {
    return chunk("IHDR", be32(w) + be32(h) + static_cast<char>(depth) + static_cast<char>(colour) + std::string(2, '\0') +
                             static_cast<char>(interlace));
}

// A zlib stream of stored blocks holding raw.
inline std::string zlib_stored(const std::string& raw) {
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xff);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xff);
        out += static_cast<char>((~n >> 8) & 0xff);
        out += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return out + be32(b << 16 | a);
}

// A whole w x h picture of one RGBA colour.
inline std::string picture(std::uint32_t w, std::uint32_t h, std::uint32_t rgba = 0xff0000ffu) {
    std::string row(1, '\0');
    for (std::uint32_t x = 0; x < w; ++x) row += be32(rgba);
    std::string raw;
    for (std::uint32_t y = 0; y < h; ++y) raw += row;
    return signature() + ihdr(w, h) + chunk("IDAT", zlib_stored(raw)) + chunk("IEND", "");
}

// Three empty IDAT chunks and then the end of the file: fed through SDL_image, libpng
// keeps reading the last chunk header again past the end, for ever.
inline std::string looping() { return signature() + ihdr(64, 64) + chunk("IDAT", "") + chunk("IDAT", "") + chunk("IDAT", ""); }

// A sound picture header claiming w x h, with a little data and a proper end.
inline std::string claiming(std::uint32_t w, std::uint32_t h) {
    return signature() + ihdr(w, h) + chunk("IDAT", zlib_stored(std::string(200, '\0'))) + chunk("IEND", "");
}

}  // namespace pngbytes
