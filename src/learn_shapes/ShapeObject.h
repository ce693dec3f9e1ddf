#pragma once
// A shape picture in world space that wobbles and says its shape's name when tapped.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class ShapeObject : public sp::Component {
    SP_COMPONENT(ShapeObject)
public:
    // Filled by the start-up scene's catalogue: the shape-name clips.
    inline static sp::Array<sp::AudioClip> ShapeAudios;

    void on_start() override;
    void on_touch_down() override;

private:
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audiosource;

    sp::Routine ObjectClicked();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
};
