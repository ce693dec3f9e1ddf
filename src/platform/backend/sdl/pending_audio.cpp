#include "platform/backend/sdl/pending_audio.h"

#include <algorithm>

namespace sp::sdl {

void PendingAudio::play(AudioSource& src, const ClipAsset& clip) {
    stop(src);  // one channel per source: the newer clip wins
    plays_.push_back({src.gameObject(), &src, &clip});
}

void PendingAudio::stop(AudioSource& src) {
    std::erase_if(plays_, [&](const Play& p) { return p.source == &src; });
}

bool PendingAudio::is_playing(const AudioSource& src) const {
    return std::any_of(plays_.begin(), plays_.end(), [&](const Play& p) { return p.source == &src; });
}

void PendingAudio::hand_over(AudioBackend& real) {
    real.set_muted(muted_);
    for (const Play& p : plays_) {
        GameObject* go = p.object.get();
        if (!go) continue;  // its object went away meanwhile
        bool still_there = std::any_of(go->components().begin(), go->components().end(),
                                       [&](const auto& c) { return c.get() == p.source; });
        if (still_there) real.play(*p.source, *p.clip);
    }
    plays_.clear();
}

}  // namespace sp::sdl
