#pragma once
// The learn-shapes scene: one big shape at a time, its name spoken, its object
// pictures flying out around it, and next / previous browsing with wrap-around.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class LearnShapes_Controller : public sp::Component {
    SP_COMPONENT(LearnShapes_Controller)
public:
    // Set with the scene.
    sp::ObjectRef Shape;
    sp::Array<sp::ObjectRef> Shapeobjects;
    sp::Array<sp::ObjectRef> TargetTransforms;
    sp::ObjectRef InitialTransform;
    sp::ObjectRef Shapetext;
    sp::Array<sp::ObjectRef> Allbtns;
    sp::ObjectRef ShowerPrefab;

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> ShapeNameClips;
    inline static sp::Array<sp::AudioClip> UiClips;
    inline static sp::Array<sp::Sprite> ShapeSprites;
    inline static sp::Array<sp::Array<sp::Sprite>> ObjectSprites;

    void on_create() override;
    void on_start() override;

    void ShapeObjectClicked(sp::ObjectRef Btn);
    void ShapeClicked();
    void NextButton();
    void PreviousButton();

private:
    sp::Ref<sp::AudioSource> audiosource;
    sp::Array<sp::ObjectRef> Temp{std::vector<sp::ObjectRef>{}};
    sp::Vec3 PreviousPos{-1500, 120, 0};
    sp::Vec3 NextPos{1500, 120, 0};
    int Shapeindex = 0;
    int TargetIndex = 2;

    void PopulateuiBtns();
    sp::Routine InitiateShape();
    sp::Routine EnableShapeObjects();
    void PlaySpark();
    void PopulateShape();
    void PopulateShapeObjects();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);

    sp::Routine NextObject();
    sp::Routine PreviousObject();
    // The step both browsing routines share; step is +1 (next) or -1 (previous), from
    // is where the new shape slides in from.
    sp::Routine Browse(int step, sp::Vec3 from);
    void ResetObjects();
    void DisableUiBtns();
    void EnableUiBtns();

    // The name of the sprite the shape shows: its clip key and, capitalised, its label.
    std::string ShapeName() const;
    void ShowShapeLabel();
};
