// The backend used when none is set (headless runs, tests): plays nothing, and a clip
// "plays" for its length on the game clock.
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace sp {

namespace {

class SilentAudioBackend : public AudioBackend {
public:
    void play(AudioSource& src, const ClipAsset& clip) override {
        src.channel = 0;
        src.playing_until = src.started_at + clip.length;  // replaces the old clip's end
    }
    void stop(AudioSource& src) override {
        src.channel = -1;
        src.playing_until = -1;
    }
    bool is_playing(const AudioSource& src) const override {
        return src.channel >= 0 && Engine::exists() && Engine::get().time() < src.playing_until;
    }
    void set_muted(bool m) override { muted_ = m; }
    bool muted() const override { return muted_; }

private:
    bool muted_ = false;
};

SilentAudioBackend g_silent;
AudioBackend* g_backend = nullptr;

}  // namespace

AudioBackend& audio_backend() { return g_backend ? *g_backend : g_silent; }

void set_audio_backend(AudioBackend* b) { g_backend = b; }

}  // namespace sp
