#pragma once
// Sound while the audio device is still opening (on another thread, during start-up):
// plays are kept, then handed to the real player the moment it is ready, so a clip
// started by the first scene's start steps is late by a few frames, not lost.
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/object.h"

namespace sp::sdl {

class PendingAudio : public AudioBackend {
public:
    void play(AudioSource& src, const ClipAsset& clip) override;
    void stop(AudioSource& src) override;
    bool is_playing(const AudioSource& src) const override;
    void set_muted(bool muted) override { muted_ = muted; }
    bool muted() const override { return muted_; }

    // Starts the kept plays whose sources still exist on the real player.
    void hand_over(AudioBackend& real);
    std::size_t waiting() const { return plays_.size(); }

private:
    struct Play {
        ObjectRef object;
        AudioSource* source;
        const ClipAsset* clip;
    };
    std::vector<Play> plays_;
    bool muted_ = false;
};

}  // namespace sp::sdl
