#include "common/PlayAudio.h"

void PlayAudio(sp::Ref<sp::AudioSource> player, const std::string& playbleclip,
               const sp::Array<sp::AudioClip>& clips) {
    if (!player) return;  // the shared player is gone: nothing to play on
    for (const sp::AudioClip& clip : clips) {
        if (clip.valid() && clip.name() == playbleclip) {
            player->set_clip(clip);
            player->play();
        }
    }
}
