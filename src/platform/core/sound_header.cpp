/*
 * Measures a sound by walking its container, without decoding any samples. check_sound picks the
 * WAV or Ogg walk by the first four bytes; each walk either returns text that continues a sentence
 * about the file, or fills in both lengths and ends in within_cap. Sizes read from the file are
 * compared with the bytes left before they are used, since the byte reader has no bounds check.
 * check_declared_length is a separate step that needs a length already filled in.
 */
#include "platform/core/sound_header.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sp {

namespace {

// Reads a little-endian number of up to four bytes, highest byte first: 44 AC gives 0xAC44, or
// 44100. The cast stops bytes above 0x7F from being sign-extended. The caller makes sure the bytes
// exist.
std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// 2.5 prints as "2.50 s", 12.3 as "12 s".
std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, s < 10 ? "%.2f s" : "%.0f s", s);
    return buf;
}

std::optional<std::string> within_cap(const SoundLength& l) {
    // Written as a negation so that a NaN is refused as well; exactly the cap passes.
    if (!(l.most <= kMaxSoundSeconds))
        return "could decode to " + seconds_text(l.most) + " of sound, more than the game plays (" +
               seconds_text(kMaxSoundSeconds) + ")";
    return std::nullopt;
}

// Steps from chunk to chunk and finishes at the first "data" chunk, so the format has to come
// before it.
std::optional<std::string> check_wav(std::string_view b, SoundLength& out) {
    if (b.size() < 12 || b.substr(8, 4) != "WAVE") return std::string("is not a WAV sound");
    std::uint32_t tag = 0, channels = 0, rate = 0, align = 0, bits = 0, per_block = 0;
    bool fmt = false;
    for (std::size_t at = 12;;) {
        // at never exceeds the size here, so the subtraction cannot wrap around.
        if (b.size() - at < 8) return std::string(fmt ? "has no sound data" : "has no format");
        const std::string_view id = b.substr(at, 4);
        const std::uint32_t size = le(b, at + 4, 4);
        at += 8;
        // Compared with what is left instead of adding size to at, which rules out overflow.
        if (size > b.size() - at)
            return "claims " + std::to_string(size) + " bytes of '" + std::string(id) + "' where the file holds " +
                   std::to_string(b.size() - at);
        if (id == "fmt ") {
            if (size < 16) return std::string("has a broken format");
            tag = le(b, at, 2), channels = le(b, at + 2, 2), rate = le(b, at + 4, 4), align = le(b, at + 12, 2);
            bits = le(b, at + 14, 2);
            // The real format code sits in the first two bytes of the sub-format; replacing tag
            // here lets the checks below treat both forms alike.
            if (tag == 0xFFFE && size >= 26) tag = le(b, at + 24, 2);  // extensible: its sub-format
            if ((tag == 2 || tag == 0x11) && size >= 20) per_block = le(b, at + 18, 2);
            fmt = true;
        } else if (id == "data") {
            if (!fmt) return std::string("has its sound data before its format");
            // The lower bounds also keep the divisions below from dividing by zero.
            if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
                return "has " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
            double frames = 0;
            if ((tag == 1 || tag == 3 || tag == 6 || tag == 7) && bits >= 8 && bits <= 64 && bits % 8 == 0) {
                // 176400 bytes in 2 channels of 16 bits are 4 bytes a frame, so 44100 frames, or
                // one second at 44100 Hz.
                frames = static_cast<double>(size) / (channels * (bits / 8));
            } else if ((tag == 2 || tag == 0x11) && align > 0 && per_block > 0) {
                // A partial last block counts as whole: 1000 bytes in blocks of 256 make 4 blocks,
                // and at 505 frames each 2020 frames.
                frames = std::ceil(static_cast<double>(size) / align) * per_block;  // ADPCM blocks
            } else {
                return "is a WAV in a form the game does not play (format " + std::to_string(tag) + ", " +
                       std::to_string(bits) + " bits)";
            }
            // Both lengths agree because they come from a data size already found to fit in the
            // file.
            out.seconds = out.most = frames / rate;
            return within_cap(out);
        }
        // Chunks are padded to an even length, so one of 5 bytes advances by 6. The pad byte may
        // be absent at the end of the file, hence the clamp below.
        at += size + (size & 1);
        if (at > b.size()) at = b.size();
    }
}

// Walks the pages of a single stream, counting finished packets and keeping the last valid granule
// position as the claimed length.
std::optional<std::string> check_ogg(std::string_view b, SoundLength& out) {
    std::uint32_t serial = 0, rate = 0;
    std::uint64_t granule = 0;
    unsigned long long packets = 0;
    int largest_block = 0;
    bool ended = false;
    for (std::size_t at = 0; at < b.size();) {
        if (b.size() - at < 27 || b.substr(at, 4) != "OggS" || b[at + 4] != 0)
            return std::string("is damaged (no Ogg page where one should start)");
        if (ended) return std::string("goes on after its last page");
        const unsigned type = static_cast<unsigned char>(b[at + 5]);
        const std::uint32_t page_serial = le(b, at + 14, 4);
        const std::size_t segments = static_cast<unsigned char>(b[at + 26]);
        if (b.size() - at - 27 < segments) return std::string("is cut short");
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            const unsigned lace = static_cast<unsigned char>(b[at + 27 + i]);
            body += lace;
            // A lacing value below 255 ends a packet, while 255 means it goes on: 255, 255, 10 is
            // one packet of 520 bytes.
            packets += lace < 255;
        }
        const std::size_t start = at + 27 + segments;
        if (body > b.size() - start) return std::string("is cut short (a page runs past its end)");
        if (at == 0) {
            // The first page opens the stream with Vorbis' identification header.
            if (!(type & 2) || body < 30 || b.substr(start, 7) != std::string_view("\x01vorbis", 7))
                return std::string("is an Ogg file without a Vorbis sound at its start");
            const unsigned channels = static_cast<unsigned char>(b[start + 11]);
            rate = le(b, start + 12, 4);
            const unsigned blocks = static_cast<unsigned char>(b[start + 28]);
            // Block sizes are powers of two, packed as exponents in one byte: 0xB8 gives 256 for
            // the small and 2048 for the large.
            const int small = static_cast<int>(blocks & 15), large = static_cast<int>(blocks >> 4);
            if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000 || small < 6 || large > 13 || small > large)
                return "has a broken Vorbis header (" + std::to_string(channels) + " channels at " +
                       std::to_string(rate) + " Hz)";
            largest_block = 1 << large;
            serial = page_serial;
        } else if (page_serial != serial) {
            return std::string("holds more than one stream");
        }
        const std::uint64_t g = static_cast<std::uint64_t>(le(b, at + 6, 4)) | static_cast<std::uint64_t>(le(b, at + 10, 4)) << 32;
        if (g != ~std::uint64_t{0}) granule = g;  // all ones: no packet ends on the page
        ended = (type & 4) != 0;
        at = start + body;
    }
    // A first page that passed its checks has set a rate of at least 1000, so zero means no page
    // was read.
    if (rate == 0) return std::string("is empty");
    if (!ended) return std::string("is cut short (no last page)");
    // Three header packets; each audio packet makes at most half the largest block.
    const double audio = packets > 3 ? static_cast<double>(packets - 3) : 0.0;
    out.seconds = static_cast<double>(granule) / rate;
    // With 103 packets, a largest block of 2048 and 44100 Hz, this is 100 * 1024 / 44100, about
    // 2.32 s. The larger value is kept, so a long claimed length meets the cap too.
    out.most = std::max(out.seconds, audio * (largest_block / 2) / rate);
    return within_cap(out);
}

}  // namespace

// out is zero after a refusal, except when the cap was the reason; then it holds the lengths
// found.
std::optional<std::string> check_sound(std::string_view b, SoundLength& out) {
    out = {};
    if (b.size() >= 4 && b.substr(0, 4) == "RIFF") return check_wav(b, out);
    if (b.size() >= 4 && b.substr(0, 4) == "OggS") return check_ogg(b, out);
    return std::string("is neither a WAV nor an Ogg sound");
}

std::optional<std::string> check_declared_length(const SoundLength& length, double declared_seconds) {
    const double off = std::fabs(length.seconds - declared_seconds);
    // The wider tolerance wins: 2 s declared allows 1.75 to 2.25 s, 10 s allows 9 to 11 s.
    if (off <= 0.25 || off <= declared_seconds * 0.1) return std::nullopt;
    return "lasts " + seconds_text(length.seconds) + ", but the manifest says " + seconds_text(declared_seconds);
}

}  // namespace sp
