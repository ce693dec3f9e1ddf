#include "platform/audio/audio_source.h"

#include <vector>

#include "platform/core/engine.h"

namespace sp {

SP_REGISTER(AudioSource)

// The players that started a clip in the current frame. Handles from an engine that
// has gone never resolve, so a new engine starting at the same frame number is safe.
struct FrameStarts {
    std::uint64_t frame = 0;
    std::vector<Ref<AudioSource>> players;

    // The clip is sounding from a start made in this frame.
    bool started(const ClipAsset* clip, std::uint64_t now) {
        if (frame != now) {
            frame = now;
            players.clear();
            return false;
        }
        for (const Ref<AudioSource>& p : players)
            if (AudioSource* s = p.get(); s && s->sounding_ == clip && s->started_frame_ == now) return true;
        return false;
    }
};

namespace {
FrameStarts g_frame_starts;
}  // namespace

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume).op("play", &AudioSource::play).op(
        "stop", &AudioSource::stop);
}

void AudioSource::play() {
    // A player reached through a dead handle is an inert stand-in: it stays silent.
    if (!clip.valid() || !Engine::exists() || !gameObject().alive()) return;
    Engine& e = Engine::get();
    if (g_frame_starts.started(clip.asset(), e.frame())) {
        // The trace still shows what the game asked for, marked as not sounding twice.
        e.emit({{"event", "clip"}, {"name", clip.name()}, {"player", object().name()}, {"again", true}});
        if (sounding_ != clip.asset() || started_frame_ != e.frame()) stop();  // replaced all the same
        return;
    }
    e.emit({{"event", "clip"}, {"name", clip.name()}, {"player", object().name()}});
    started_at = e.time();
    sounding_ = clip.asset();
    started_frame_ = e.frame();
    g_frame_starts.players.emplace_back(gameObject(), this);
    audio_backend().play(*this, *clip.asset());
}

void AudioSource::on_create() {
    channel = -1;
    started_at = -1;
    playing_until = -1;
    sounding_ = nullptr;
}

void AudioSource::stop() {
    sounding_ = nullptr;
    audio_backend().stop(*this);
}

bool AudioSource::is_playing() const { return audio_backend().is_playing(*this); }

}  // namespace sp
