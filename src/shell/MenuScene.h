#pragma once
// The category menu: brings its buttons in one after another and opens and closes the
// review prompt.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class MenuScene : public sp::Component {
    SP_COMPONENT(MenuScene)
public:
    // Set with the scene, in the order the buttons come in.
    sp::Array<sp::ObjectRef> MenuBtns;
    sp::ObjectRef RateusCanvas;

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> UiClips;

    void on_start() override;

    void EnableRateus();
    void DisableRateus();

private:
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audiosource;
    int trasIndex = 0;
    // The panel's size as the scene sets it: a grow-in always ends there, even when the
    // panel was closed halfway through the previous one.
    sp::Vec3 rateusScale{1, 1, 1};

    sp::Routine EnableButtons();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
};
