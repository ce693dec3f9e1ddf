/*
 * Starting a clip reports it to the trace, stamps the start time and hands it to the current
 * backend; stopping and the playing query go straight to that backend.
 */
#include "platform/audio/audio_source.h"

#include "platform/core/engine.h"

namespace sp {

SP_REGISTER(AudioSource)

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume).op("play", &AudioSource::play).op(
        "stop", &AudioSource::stop);
}

void AudioSource::play() {
    // A player reached through a dead handle is an inert stand-in: it stays silent.
    if (!clip.valid() || !Engine::exists() || !gameObject().alive()) return;
    Engine& e = Engine::get();
    e.emit({{"event", "clip"}, {"name", clip.name()}, {"player", object().name()}});
    // Set before the backend call because the silent backend adds the clip length to it: started
    // at 10 s, a 2 s clip ends at 12.
    started_at = e.time();
    audio_backend().play(*this, *clip.asset());
}

void AudioSource::on_create() {
    channel = -1;
    started_at = -1;
    playing_until = -1;
}

void AudioSource::stop() { audio_backend().stop(*this); }

bool AudioSource::is_playing() const { return audio_backend().is_playing(*this); }

}  // namespace sp
