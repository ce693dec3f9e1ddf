#pragma once
// Sound through SDL2_mixer: every AudioSource gets a mixer channel of its own, so a
// new clip on a source replaces the one it is playing while other sources play on.
// Chunks are loaded once per file. Without a sound device it opens the dummy driver
// and the game runs on silently.
//
// An open device mixes (silence, too) on a thread of its own, a steady cost on an
// untouched screen. With rest_after() set, the device closes once nothing has played
// for that long (at once while muted) and opens again, on another thread, for the next
// sound: that sound waits for it, whole, and starts a device opening later.
#include <filesystem>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL_mixer.h>

#include "platform/audio/audio_source.h"
#include "platform/backend/sdl/pending_audio.h"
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

    // Lets the device close after this many quiet seconds (negative: it stays open).
    // Needs threads: the opening again runs on one.
    void rest_after(double seconds) { rest_after_ = freq_ > 0 ? seconds : -1; }
    // Once a frame: closes a quiet device, or starts the sounds that waited for it to
    // open again. A line to show when it would not open again (the sounds waiting then
    // play on the dummy driver, or, when even that fails, are dropped).
    std::optional<std::string> tick(double now);
    // Something plays or waits for the device.
    bool sounding() const;
    bool device_open() const { return device_ == Device::Open; }
    // From the play that asked for the device to its opening, and to the sounds' start,
    // the last time (ms).
    double last_open_ms() const { return last_open_ms_; }
    double last_reopen_ms() const { return last_reopen_ms_; }
    // The channel a source plays on (-1 before its first play).
    int channel_of(const AudioSource& src) const;
    Mix_Chunk* chunk_on(int channel) const;
    bool silent_driver() const { return silent_; }
    // The first sound file that could not be read: a broken install, which ends the run.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    SdlAudio(std::filesystem::path root, bool silent);
    void close_device();
    std::optional<std::string> finish_reopen();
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

    enum class Device { Open, Opening, Closed };
    Device device_ = Device::Open;
    double rest_after_ = -1;
    double quiet_since_ = -1;  // when the last sound ended (-1: something plays)
    // The format of the first opening, asked for exactly every time after, so the
    // chunks converted for it stay right.
    int freq_ = 0, channels_ = 0;
    Uint16 format_ = 0;
    struct Reopen {
        bool ok = false;
        std::string why;
        Uint64 done_at = 0;
    };
    std::future<Reopen> reopen_;
    Uint64 reopen_asked_ = 0;
    double last_reopen_ms_ = -1, last_open_ms_ = -1;
    PendingAudio waiting_;  // the plays asked for while it opens
};

}  // namespace sp::sdl
