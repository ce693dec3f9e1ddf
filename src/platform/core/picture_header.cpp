#include "platform/core/picture_header.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

namespace sp {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t be32(std::string_view b, std::size_t at) {
    auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

std::string size_text(long long w, long long h) { return std::to_string(w) + " x " + std::to_string(h); }

// Channels of a PNG colour type at a bit depth it allows; 0 for a pair PNG does not have.
int channels_of(int colour, int depth) {
    const bool byte_depth = depth == 8 || depth == 16;
    switch (colour) {
        case 0: return byte_depth || depth == 1 || depth == 2 || depth == 4 ? 1 : 0;
        case 3: return depth <= 8 && (depth & (depth - 1)) == 0 ? 1 : 0;
        case 2: return byte_depth ? 3 : 0;
        case 4: return byte_depth ? 2 : 0;
        case 6: return byte_depth ? 4 : 0;
        default: return 0;
    }
}

// The bytes of filtered rows the image data must inflate to: a filter byte and the
// packed pixels of each row, of each of the seven interlace passes when interlaced.
std::uint64_t row_bytes(std::uint64_t w, std::uint64_t h, int bits_per_pixel, bool interlaced) {
    auto rows = [&](std::uint64_t pw, std::uint64_t ph) {
        return pw == 0 || ph == 0 ? 0 : ph * (1 + (pw * static_cast<std::uint64_t>(bits_per_pixel) + 7) / 8);
    };
    if (!interlaced) return rows(w, h);
    static const int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kDx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int kY0[7] = {0, 0, 4, 0, 2, 0, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t total = 0;
    for (int p = 0; p < 7; ++p) {
        const std::uint64_t pw = w > static_cast<std::uint64_t>(kX0[p]) ? (w - kX0[p] + kDx[p] - 1) / kDx[p] : 0;
        const std::uint64_t ph = h > static_cast<std::uint64_t>(kY0[p]) ? (h - kY0[p] + kDy[p] - 1) / kDy[p] : 0;
        total += rows(pw, ph);
    }
    return total;
}

struct Span {
    std::size_t at, length;
};

// Inflates the image data (the IDATs in order) into a small scratch buffer, counting,
// and stops as soon as it passes what the rows need by more than a small margin: data
// that would inflate to gigabytes is refused once the rows are full, and never reaches
// a decoder.
std::optional<std::string> check_inflation(std::string_view b, const std::vector<Span>& idats, std::uint64_t need) {
    const std::uint64_t most = need + need / 100 + 1024;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::string("cannot be checked (no memory to inflate it)");
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    constexpr std::size_t kSink = 1 << 15;
    const std::unique_ptr<unsigned char[]> sink(new unsigned char[kSink]);  // a decoding thread's stack may be small
    std::uint64_t out = 0;
    for (const Span& s : idats) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + s.at));
        z.avail_in = static_cast<uInt>(s.length);
        while (z.avail_in > 0) {
            z.next_out = sink.get();
            z.avail_out = kSink;
            const int r = inflate(&z, Z_NO_FLUSH);
            out += kSink - z.avail_out;
            if (out > most)
                return "inflates to more than its rows need (" + std::to_string(need) + " bytes): a decompression bomb";
            if (r == Z_STREAM_END) return std::nullopt;
            if (r != Z_OK) return std::string("is damaged (its image data does not inflate: ") + (z.msg ? z.msg : "zlib error") + ")";
        }
    }
    return std::nullopt;  // short data: the decoder says the picture is cut short
}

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
    if (channels_of(static_cast<unsigned char>(b[25]), static_cast<unsigned char>(b[24])) == 0)
        return "is damaged (colour type " + std::to_string(static_cast<unsigned char>(b[25])) + " at " +
               std::to_string(static_cast<unsigned char>(b[24])) + " bits is not a PNG's)";
    out = {static_cast<int>(w), static_cast<int>(h)};
    return std::nullopt;
}

namespace {
std::optional<std::string> check_png_file(std::string_view b, PictureSize& out, bool inflate) {
    if (auto err = png_header(b, out)) return err;
    std::vector<Span> idats;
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
        if (type == "IDAT") idats.push_back({at + 8, length});
        at += 12 + length;
        if (type == "IEND") {
            if (idats.empty()) return std::string("holds no image data");
            if (at != b.size()) return std::string("goes on after its end (IEND)");
            if (!inflate) return std::nullopt;
            const int depth = static_cast<unsigned char>(b[24]), colour = static_cast<unsigned char>(b[25]);
            const std::uint64_t need = row_bytes(static_cast<std::uint64_t>(out.width), static_cast<std::uint64_t>(out.height),
                                                 channels_of(colour, depth) * depth, b[28] != 0);
            return check_inflation(b, idats, need);
        }
    }
}

}  // namespace

std::optional<std::string> check_png(std::string_view b, PictureSize& out) { return check_png_file(b, out, true); }

std::optional<std::string> check_png_chunks(std::string_view b, PictureSize& out) {
    return check_png_file(b, out, false);
}

std::optional<std::string> check_declared_size(const PictureSize& size, int declared_width, int declared_height) {
    if (declared_width <= 0 && declared_height <= 0) return std::nullopt;
    if (size.width == declared_width && size.height == declared_height) return std::nullopt;
    return "is " + size_text(size.width, size.height) + " pixels, but the manifest says " +
           size_text(declared_width, declared_height);
}

}  // namespace sp
