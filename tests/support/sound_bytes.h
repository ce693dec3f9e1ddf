#pragma once
// WAV and Ogg files built byte by byte, sound or lying on purpose, for the sound checks
// and the hostile-input tests. Ogg pages carry real checksums; their packets are
// whatever a test asks for (the identification header is real Vorbis).
#include <cstdint>
#include <string>
#include <vector>

namespace soundbytes {

inline std::string le(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

// A PCM WAV of frames silent frames whose data chunk claims claimed_bytes (default:
// what it holds).
inline std::string wav(std::uint32_t rate, std::uint32_t channels, std::uint32_t bits, std::uint32_t frames,
                       std::int64_t claimed_bytes = -1) {
    const std::uint32_t align = channels * bits / 8;
    const std::string data(static_cast<std::size_t>(frames) * align, '\0');
    const std::uint32_t claim = claimed_bytes < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(claimed_bytes);
    const std::string fmt = le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
    const std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" + le(claim, 4) + data;
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

inline std::uint32_t ogg_crc(const std::string& page) {
    std::uint32_t c = 0;
    for (unsigned char byte : page) {
        c ^= static_cast<std::uint32_t>(byte) << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04c11db7u : c << 1;
    }
    return c;
}

// One Ogg page holding whole packets (each under 255 bytes, one lacing value each).
inline std::string ogg_page(const std::vector<std::string>& packets, std::uint64_t granule, std::uint32_t sequence,
                            unsigned flags) {
    std::string lacing, body;
    for (const std::string& p : packets) {
        lacing += static_cast<char>(p.size());
        body += p;
    }
    std::string page = "OggS" + std::string(1, '\0') + static_cast<char>(flags) + le(static_cast<std::uint32_t>(granule), 4) +
                       le(static_cast<std::uint32_t>(granule >> 32), 4) + le(0x5350, 4) + le(sequence, 4) + le(0, 4) +
                       static_cast<char>(packets.size()) + lacing + body;
    const std::string crc = le(ogg_crc(page), 4);
    page.replace(22, 4, crc);
    return page;
}

// Vorbis' identification header: channels, rate, block sizes 2^small and 2^large.
inline std::string vorbis_id(unsigned channels, std::uint32_t rate, int small = 8, int large = 11) {
    return std::string("\x01vorbis", 7) + le(0, 4) + static_cast<char>(channels) + le(rate, 4) + le(0, 4) + le(0, 4) +
           le(0, 4) + static_cast<char>(large << 4 | small) + '\x01';
}

// An Ogg stream: the identification header alone on its page, then pages of `per_page`
// one-byte packets ending at the claimed granule position (samples).
inline std::string ogg(std::uint32_t rate, int pages, int per_page, std::uint64_t claimed_samples, int large = 11) {
    std::string out = ogg_page({vorbis_id(2, rate, 8, large)}, 0, 0, 2);
    out += ogg_page({"\x03vorbis", "\x05vorbis"}, 0, 1, 0);  // comment and setup, as packets
    for (int i = 0; i < pages; ++i)
        out += ogg_page(std::vector<std::string>(static_cast<std::size_t>(per_page), std::string(1, '\0')),
                        i + 1 == pages ? claimed_samples : claimed_samples * (i + 1) / pages, 2 + i, i + 1 == pages ? 4 : 0);
    return out;
}

}  // namespace soundbytes
