#pragma once
// A sound player on a scene object: one channel, so a new clip replaces the playing
// one. Every start is reported to the trace as {"event":"clip","name","player"}.
// A clip already started in this frame, on any player, is not started again: the
// copy would only sound in phase with the first (twice as loud, nothing new).
#include "platform/core/reflection.h"

namespace sp {

class AudioSource : public Component {
    SP_COMPONENT(AudioSource)
public:
    // Starts the clip from its beginning, replacing whatever this source plays; an
    // unset clip plays nothing. Starting a clip that some player began this same
    // frame adds no copy (its trace event carries "again": true) and only stops what
    // this player played before.
    void play();
    void stop();
    void on_create() override;  // a copy of a playing source starts silent
    bool is_playing() const;
    void set_clip(AudioClip c) { clip = c; }

    // Scene fields: "clip", "volume" (0..1).
    AudioClip clip;
    float volume = 1.0f;

    int channel = -1;         // backend bookkeeping
    double started_at = -1;   // game time of the last start
    double playing_until = -1;  // silent backend: game time the clip ends

private:
    const ClipAsset* sounding_ = nullptr;  // the clip of the last start, until stopped
    std::uint64_t started_frame_ = 0;
    friend struct FrameStarts;
};

// What actually makes sound. The headless backend plays nothing and answers
// is_playing from the clip length and the game clock.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void play(AudioSource& src, const ClipAsset& clip) = 0;
    virtual void stop(AudioSource& src) = 0;
    virtual bool is_playing(const AudioSource& src) const = 0;
    virtual void set_muted(bool muted) = 0;
    virtual bool muted() const = 0;
};

AudioBackend& audio_backend();
void set_audio_backend(AudioBackend* b);  // nullptr restores the silent one

}  // namespace sp
