#include "platform/core/picture_header.h"

#include <cstdint>
#include <cstring>

namespace sp {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t be32(std::string_view b, std::size_t at) {
    auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

std::string size_text(long long w, long long h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

std::optional<std::string> png_header(std::string_view b, PictureSize& out) {
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return std::string("is not a PNG picture");
    if (b.size() < kPngHeaderBytes) return std::string("is cut short before its header ends");
    if (be32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return std::string("is a PNG without its IHDR header first");
    const long long w = be32(b, 16), h = be32(b, 20);
    if (w == 0 || h == 0) return "claims a size of " + size_text(w, h);
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        return "claims " + size_text(w, h) + " pixels, more than the game reads (at most " +
               std::to_string(kMaxPictureSide) + " a side and " + std::to_string(kMaxPicturePixels / 1000000) +
               " million pixels)";
    out = {static_cast<int>(w), static_cast<int>(h)};
    return std::nullopt;
}

std::optional<std::string> check_png(std::string_view b, PictureSize& out) {
    if (auto err = png_header(b, out)) return err;
    bool idat = false;
    std::size_t at = 8;
    for (int n = 0;; ++n) {
        // A chunk: length, type, data, CRC.
        if (b.size() - at < 12) return std::string("is cut short (a chunk runs past its end)");
        const std::uint32_t length = be32(b, at);
        const std::string_view type = b.substr(at + 4, 4);
        if (length > b.size() - at - 12) return "is cut short (chunk " + std::to_string(n) + " runs past its end)";
        for (char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return "is damaged (chunk " + std::to_string(n) + " has no proper type)";
        at += 12 + length;
        if (type == "IDAT") idat = true;
        if (type == "IEND") {
            if (!idat) return std::string("holds no image data");
            if (at != b.size()) return std::string("goes on after its end (IEND)");
            return std::nullopt;
        }
    }
}

std::optional<std::string> check_declared_size(const PictureSize& size, int declared_width, int declared_height) {
    if (declared_width <= 0 && declared_height <= 0) return std::nullopt;
    if (size.width == declared_width && size.height == declared_height) return std::nullopt;
    return "is " + size_text(size.width, size.height) + " pixels, but the manifest says " +
           size_text(declared_width, declared_height);
}

}  // namespace sp
