#pragma once
// The trivia scene: deals answer objects of different shapes, types and speaks each
// question, and after the fifth right answer drives the trolley off and reloads.
#include <optional>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"
#include "platform/render/ui.h"
#include "presentation/IdleHint.h"

class Controller_Triva : public sp::Component {
    SP_COMPONENT(Controller_Triva)
public:
    // Set with the scene.
    sp::Array<sp::ObjectRef> ShapeObjects;
    sp::ObjectRef Trolly;
    sp::Ref<sp::Text> QuestionShape;
    sp::Ref<sp::Text> TouchThe;
    sp::Ref<sp::Text> ShapedObj;

    std::string touchthe = "Touch the";
    std::string shapedobj = "shaped object of";
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audiosource;
    sp::Array<std::string> ShapeTexts{"Circle", "Crescent", "Diamond", "Heart", "Hexagon",
                                      "Oval",   "Rectangle", "Square", "Star",  "Triangle"};
    sp::Array<std::string> questionshapes{std::vector<std::string>{}};

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::Array<sp::Sprite>> ObjectSprites;
    inline static sp::Array<sp::AudioClip> UiClips;
    inline static sp::Array<sp::AudioClip> ShapeNameClips;

    void on_start() override;
    void on_update() override;

    void AskQuestion();
    void PlayTrivashape();
    void RemoveQuestion();
    void DisableColliders();
    void EnableColliders();

private:
    sp::Routine PopulateObjects();
    sp::Routine AskShape();
    sp::Routine MoveTrolly();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
    // The answer to the question on show, with its name to say again.
    std::optional<HintMove> NextHint() const;
};
