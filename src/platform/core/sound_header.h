#pragma once
// What a sound file (WAV or Ogg Vorbis) says about itself, checked before a decoder
// sees it: its parts lie whole inside the file, and its length, worked out from its
// headers, is within a cap. For Ogg the cap holds for the most a decoder could make of
// the packets there are, whatever the stream claims, so decoding is bounded too.
// No SDL here: the window, the browser build and the fuzzers share it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sp {

// Far above the game's clips (two seconds at most), far below what fills memory.
constexpr double kMaxSoundSeconds = 60;
constexpr std::size_t kMaxSoundFileBytes = 16u << 20;

struct SoundLength {
    double seconds = 0;  // as the file's headers tell it
    double most = 0;     // the most a decoder can make of it, in seconds
};

// Checks a whole WAV or Ogg Vorbis file; its length, or why it will not be played.
std::optional<std::string> check_sound(std::string_view bytes, SoundLength& out);
// A length against the one the manifest declares: within 0.25 s or a tenth.
std::optional<std::string> check_declared_length(const SoundLength& length, double declared_seconds);

}  // namespace sp
