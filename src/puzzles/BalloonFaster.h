#pragma once
// A released balloon that shoots upwards when tapped.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class BalloonFaster : public sp::Component {
    SP_COMPONENT(BalloonFaster)
public:
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audioSource;

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> UISounds;

    void on_start() override;
    void on_touch_down() override;

private:
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
};
