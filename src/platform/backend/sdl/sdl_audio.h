#pragma once
// Sound through SDL2_mixer: every AudioSource gets a mixer channel of its own, so a
// new clip on a source replaces the one it is playing while other sources play on.
// Chunks are loaded once per file. Without a sound device it opens the dummy driver
// and the game runs on silently.
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL_mixer.h>

#include "platform/audio/audio_source.h"
#include "platform/core/object.h"

namespace sp::sdl {

// Decodes a WAV or Ogg Vorbis sound for the open mixer, after the checks of
// sound_header.h and, when declared_seconds >= 0, against that length; nullptr and
// *error (naming name) when it will not play it.
Mix_Chunk* load_sound_bytes(const std::string& bytes, const std::string& name, double declared_seconds,
                            std::string* error);

class SdlAudio : public AudioBackend {
public:
    // Opens the audio device (initialising SDL's audio subsystem). *warning gets one
    // line when it had to fall back to silence; nullptr when even that failed.
    static std::unique_ptr<SdlAudio> open(std::filesystem::path asset_root, std::string* warning);
    // The same in two halves, so the slow device search can run on another thread
    // while the window opens: open_device() there (false and *why when no device),
    // then finish_open() on the main thread, which falls back to the dummy driver.
    static bool open_device(std::string* why);
    static std::unique_ptr<SdlAudio> finish_open(std::filesystem::path asset_root, bool device_open,
                                                 const std::string& why, std::string* warning);
    ~SdlAudio() override;

    void play(AudioSource& src, const ClipAsset& clip) override;
    void stop(AudioSource& src) override;
    bool is_playing(const AudioSource& src) const override;
    void set_muted(bool muted) override;
    bool muted() const override { return muted_; }

    // Length in seconds of the clip's decoded sound (0 when it cannot be read).
    float length_seconds(const ClipAsset& clip);
    // Stops and resumes everything (window minimised and back).
    void pause_all();
    void resume_all();
    // The channel a source plays on (-1 before its first play).
    int channel_of(const AudioSource& src) const;
    Mix_Chunk* chunk_on(int channel) const;
    bool silent_driver() const { return silent_; }
    // The first sound file that could not be read: a broken install, which ends the run.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    SdlAudio(std::filesystem::path root, bool silent);
    std::optional<std::string> failure_;
    Mix_Chunk* chunk(const ClipAsset& clip);
    int claim_channel(AudioSource& src);

    struct Owner {
        ObjectRef object;
        const AudioSource* source = nullptr;
    };
    std::filesystem::path root_;
    std::filesystem::path real_root_;  // sounds are read only from inside it
    std::unordered_map<std::string, Mix_Chunk*> chunks_;  // by file; nullptr: failed once
    std::vector<Owner> owners_;                            // by channel
    bool muted_ = false;
    bool silent_ = false;
};

}  // namespace sp::sdl
