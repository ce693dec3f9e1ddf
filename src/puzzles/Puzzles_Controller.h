#pragma once
// The puzzle scene's controller: says the shape, watches the snap counter and runs
// the finale (finished picture, name, balloons, advert); replays through a fade.
#include <optional>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"
#include "presentation/IdleHint.h"

class Puzzles_Controller : public sp::Component {
    SP_COMPONENT(Puzzles_Controller)
public:
    // Set with the scene.
    sp::ObjectRef VehicleText;
    sp::Array<sp::ObjectRef> PartObjs;
    sp::ObjectRef ShadowObject;
    sp::Array<sp::ObjectRef> Balloons;

    sp::Ref<sp::AudioSource> audioSource;
    sp::ObjectRef AudioObject;

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> AppreciateSounds;
    inline static sp::Array<sp::AudioClip> ShapeNameClips;
    inline static sp::Array<sp::AudioClip> UiClips;
    inline static sp::Array<sp::Sprite> VehicleObjs;

    void on_start() override;
    void on_update() override;

    void ReloadSceneWithFade();

private:
    sp::Routine FinalAnimation();
    sp::Routine BalloonExplosion();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
    // A loose piece and its place on the shadow.
    std::optional<HintMove> NextHint() const;
};
