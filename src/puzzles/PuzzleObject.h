#pragma once
// The finished picture: after the finale a tap says its name and plays a motion.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class PuzzleObject : public sp::Component {
    SP_COMPONENT(PuzzleObject)
public:
    sp::Vec3 initialScale;
    sp::Vec3 Initialpos;
    sp::Ref<sp::AudioSource> audioSource;
    sp::ObjectRef AudioObject;

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> ShapeNameClips;

    void on_start() override;
    void on_touch_down() override;

    void ObjectAnim();
    void EnableCollider();

private:
    sp::Routine AnimOnclick();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
};
