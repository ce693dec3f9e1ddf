#pragma once
// The start-up scene: fills the catalogue every activity reads, keeps the shared sound
// player alive across scenes and grows the title and the play button in.
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class InitialisingScript : public sp::Component {
    SP_COMPONENT(InitialisingScript)
public:
    // Set with the scene. Shape-indexed arrays follow the shape order (circle .. triangle).
    sp::Array<sp::Sprite> ShapeImages;
    sp::Array<sp::Sprite> PuzzleShapes;
    sp::ObjectRef Title;
    sp::ObjectRef playbtn;

    sp::Array<sp::Sprite> Circle;
    sp::Array<sp::Sprite> Crescent;
    sp::Array<sp::Sprite> Dimond;
    sp::Array<sp::Sprite> Heart;
    sp::Array<sp::Sprite> Hexagon;
    sp::Array<sp::Sprite> Oval;
    sp::Array<sp::Sprite> Rectangle;
    sp::Array<sp::Sprite> Square;
    sp::Array<sp::Sprite> Star;
    sp::Array<sp::Sprite> Triangle;

    sp::Array<sp::AudioClip> ShapeClips;
    sp::Array<sp::AudioClip> ObjectClips;
    sp::Array<sp::AudioClip> UiSounds;
    sp::Array<sp::AudioClip> AppreciateSounds;
    sp::Array<sp::AudioClip> EncrouageSounds;

    void on_create() override;
    void on_start() override;

private:
    sp::Array<sp::Array<sp::Sprite>> ObjectImages{std::vector<sp::Array<sp::Sprite>>{}};
    sp::ObjectRef audiosource;

    sp::Routine TitleAnimation();
};
