#pragma once
// One answer object of the trivia scene: judges a touch against the question line and
// rides into the trolley when it is the right one.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"
#include "platform/render/ui.h"

class TrivaObject : public sp::Component {
    SP_COMPONENT(TrivaObject)
public:
    sp::Array<sp::Vec3> TrollyPos{{4.85f, -2.25f, 0}, {5, -2, 0}, {4.3f, -2.15f, 0},
                                  {3.8f, -2.2f, 0},   {4.15f, -2.5f, 0}};
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audiosource;

    // Right answers in the current game, 0 to 5; outlives scene loads.
    inline static int TrivaIndex = 0;
    // The controller's question line: its text is the answer key.
    inline static sp::Ref<sp::Text> AskedShape;
    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> UiClips;
    inline static sp::Array<sp::AudioClip> AppreciateSounds;

    void on_start() override;
    void on_touch_down() override;

private:
    sp::Routine ObJectAnim();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
};
