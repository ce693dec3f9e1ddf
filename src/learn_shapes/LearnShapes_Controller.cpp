#include "learn_shapes/LearnShapes_Controller.h"

#include <cctype>

#include "ads/AdCadence.h"
#include "common/Counting.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/render/particle_system.h"
#include "platform/render/ui.h"
#include "platform/tween/tween.h"

SP_REGISTER(LearnShapes_Controller)

void LearnShapes_Controller::reflect(sp::TypeBuilder<LearnShapes_Controller>& t) {
    t.field("Shape", &LearnShapes_Controller::Shape)
        .field("Shapeobjects", &LearnShapes_Controller::Shapeobjects)
        .field("TargetTransforms", &LearnShapes_Controller::TargetTransforms)
        .field("InitialTransform", &LearnShapes_Controller::InitialTransform)
        .field("Shapetext", &LearnShapes_Controller::Shapetext)
        .field("Allbtns", &LearnShapes_Controller::Allbtns)
        .field("ShowerPrefab", &LearnShapes_Controller::ShowerPrefab)
        .field("audiosource", &LearnShapes_Controller::audiosource)
        .static_field("ShapeNameClips", &LearnShapes_Controller::ShapeNameClips)
        .static_field("UiClips", &LearnShapes_Controller::UiClips)
        .static_field("ShapeSprites", &LearnShapes_Controller::ShapeSprites)
        .static_field("ObjectSprites", &LearnShapes_Controller::ObjectSprites)
        .field("Temp", &LearnShapes_Controller::Temp)
        .field("PreviousPos", &LearnShapes_Controller::PreviousPos)
        .field("NextPos", &LearnShapes_Controller::NextPos)
        .field("Shapeindex", &LearnShapes_Controller::Shapeindex)
        .field("TargetIndex", &LearnShapes_Controller::TargetIndex)
        .op("ShapeObjectClicked", &LearnShapes_Controller::ShapeObjectClicked)
        .op("ShapeClicked", &LearnShapes_Controller::ShapeClicked)
        .op("NextButton", &LearnShapes_Controller::NextButton)
        .op("PreviousButton", &LearnShapes_Controller::PreviousButton)
        .op("PopulateuiBtns", &LearnShapes_Controller::PopulateuiBtns)
        .op("PopulateShape", &LearnShapes_Controller::PopulateShape)
        .op("PopulateShapeObjects", &LearnShapes_Controller::PopulateShapeObjects)
        .op("PlaySpark", &LearnShapes_Controller::PlaySpark)
        .op("ResetObjects", &LearnShapes_Controller::ResetObjects)
        .op("DisableUiBtns", &LearnShapes_Controller::DisableUiBtns)
        .op("EnableUiBtns", &LearnShapes_Controller::EnableUiBtns);
}

namespace {
constexpr sp::Vec3 kShake{0.1f, 0.1f, 0.1f};
constexpr sp::Vec3 kOne{1, 1, 1};
constexpr sp::Vec3 kZero{0, 0, 0};
}  // namespace

void LearnShapes_Controller::on_create() {
    audiosource = sp::find("AudioSource")->get_component<sp::AudioSource>();
}

void LearnShapes_Controller::on_start() {
    start_routine(InitiateShape());
    invoke("PopulateuiBtns", 2.5);
}

std::string LearnShapes_Controller::ShapeName() const {
    return Shape->get_component<sp::Image>()->sprite.name();
}

void LearnShapes_Controller::ShowShapeLabel() {
    std::string label = ShapeName();
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    Shapetext->child(0)->get_component<sp::Text>()->text = label;
}

sp::Routine LearnShapes_Controller::InitiateShape() {
    sp::tween::move_from(Shape, NextPos, {.time = 1, .local = true});
    PlayAudio(ShapeName(), ShapeNameClips);
    co_await sp::wait(1.5);
    sp::tween::shake_scale(Shape, kShake, {.time = 0.5f});
    ShowShapeLabel();
    sp::tween::scale_to(Shapetext, kOne, {.time = 0.5f});
    start_routine(EnableShapeObjects());
}

sp::Routine LearnShapes_Controller::EnableShapeObjects() {
    PlaySpark();
    co_await sp::wait(0.2);
    for (int i = 0; i < Shapeobjects.count(); ++i) {
        sp::ObjectRef picture = Shapeobjects.at(i);
        picture->set_active(true);
        sp::tween::move_to(picture, TargetTransforms.at(i)->position(), {.time = 0.5f});
        sp::tween::scale_to(picture, kOne, {.time = 0.2f});
        co_await sp::end_of_frame();
    }
}

void LearnShapes_Controller::PlaySpark() {
    sp::ObjectRef spark = sp::instantiate(ShowerPrefab, Shape->position());
    // The template waits inactive in the scene, so its copies start hidden too.
    spark->set_active(true);
    sp::Ref<sp::ParticleSystem> particles = spark->get_component<sp::ParticleSystem>();
    particles->sorting_order = 2;
    particles->play();
}

void LearnShapes_Controller::ShapeObjectClicked(sp::ObjectRef Btn) {
    PlayAudio("hideSound", UiClips);
    CountDown(TargetIndex);
    Temp.push_back(Btn);
    sp::tween::move_to(Btn, InitialTransform->position(), {.time = 0.5f});
    sp::tween::scale_to(Btn, kZero, {.time = 0.5f});
}

void LearnShapes_Controller::ShapeClicked() {
    PlayAudio(ShapeName(), ShapeNameClips);
    if (TargetIndex == 1) {
        sp::tween::shake_scale(Shape, kShake, {.time = 0.5f});
        sp::ObjectRef hidden = Temp.at(0);
        for (sp::ObjectRef marker : TargetTransforms) {
            if (marker->name() == hidden->name() + "_Transform") {
                PlaySpark();
                sp::tween::move_to(hidden, marker->position(), {.time = 0.5f});
                sp::tween::scale_to(hidden, kOne, {.time = 0.2f});
            }
        }
        Temp.clear();
        TargetIndex = 2;
    } else if (TargetIndex <= 0) {
        sp::tween::shake_scale(Shape, kShake, {.time = 0.5f});
        start_routine(EnableShapeObjects());
        TargetIndex = 2;
        Temp.clear();
    } else {
        // Nothing hidden: the second, identical shake is dropped while the first runs.
        sp::tween::shake_scale(Shape, kShake, {.time = 0.5f});
        sp::tween::shake_scale(Shape, kShake, {.time = 0.5f});
        start_routine(EnableShapeObjects());
        TargetIndex = 2;
        Temp.clear();
    }
}

void LearnShapes_Controller::PopulateuiBtns() {
    for (sp::ObjectRef button : Allbtns) {
        button->set_active(true);
        sp::tween::scale_from(button, kZero, {.time = 0.2f, .ease = sp::Ease::linear});
    }
}

void LearnShapes_Controller::PopulateShape() { start_routine(InitiateShape()); }

void LearnShapes_Controller::PopulateShapeObjects() { start_routine(EnableShapeObjects()); }

void LearnShapes_Controller::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}

// --- browsing ---------------------------------------------------------------------

void LearnShapes_Controller::NextButton() {
    CountTowardsAdvertMultipleOfThree();
    start_routine(NextObject());
}

void LearnShapes_Controller::PreviousButton() {
    CountTowardsAdvertMultipleOfThree();
    start_routine(PreviousObject());
}

sp::Routine LearnShapes_Controller::NextObject() { return Browse(+1, NextPos); }

sp::Routine LearnShapes_Controller::PreviousObject() { return Browse(-1, PreviousPos); }

sp::Routine LearnShapes_Controller::Browse(int step, sp::Vec3 from) {
    DisableUiBtns();
    PlayAudio("click", UiClips);
    co_await sp::wait(0.1);

    ResetObjects();

    if (step > 0) {
        CountUp(Shapeindex);
        if (Shapeindex >= ShapeSprites.count()) Shapeindex = 0;
    } else {
        Shapeindex = Shapeindex <= 0 ? ShapeSprites.count() - 1 : Shapeindex - 1;
    }
    sp::debug_log(Shapeindex);

    Shape->get_component<sp::Button>()->set_enabled(false);
    Shape->get_component<sp::Image>()->sprite = ShapeSprites.at(Shapeindex);
    PlayAudio(ShapeName(), ShapeNameClips);
    sp::tween::move_from(Shape, from, {.time = 1, .local = true});
    co_await sp::wait(1.5);

    Shape->get_component<sp::Button>()->set_enabled(true);
    sp::tween::shake_scale(Shape, kShake, {.time = 0.5f});
    ShowShapeLabel();
    sp::tween::scale_to(Shapetext, kOne, {.time = 0.5f});

    sp::Array<sp::Sprite> Tempspritelist = ObjectSprites.at(Shapeindex).copy();
    PlaySpark();
    co_await sp::wait(0.2);

    for (int i = 0; i < Shapeobjects.count(); ++i) {
        sp::ObjectRef picture = Shapeobjects.at(i);
        picture->set_active(true);
        int r = sp::random_range(0, Tempspritelist.count());
        sp::debug_log(r);
        picture->get_component<sp::Image>()->sprite = Tempspritelist.at(r);
        Tempspritelist.remove_at(r);
        sp::tween::move_to(picture, TargetTransforms.at(i)->position(), {.time = 0.5f});
        sp::tween::scale_to(picture, kOne, {.time = 0.2f});
        co_await sp::end_of_frame();
    }

    co_await sp::wait(1);
    EnableUiBtns();
}

void LearnShapes_Controller::ResetObjects() {
    sp::tween::scale_to(Shapetext, kZero, {.time = 0.2f});
    for (sp::ObjectRef picture : Shapeobjects) {
        sp::tween::move_to(picture, InitialTransform->position(), {.time = 0.2f, .ease = sp::Ease::linear});
        sp::tween::scale_to(picture, kZero, {.time = 0.2f});
    }
}

void LearnShapes_Controller::DisableUiBtns() {
    for (sp::ObjectRef button : Allbtns) {
        sp::tween::scale_to(button, kZero, {.time = 0.2f, .ease = sp::Ease::linear});
        button->get_component<sp::Button>()->set_enabled(false);
    }
}

void LearnShapes_Controller::EnableUiBtns() {
    for (sp::ObjectRef button : Allbtns) {
        sp::tween::scale_to(button, kOne, {.time = 0.2f, .ease = sp::Ease::linear});
        button->get_component<sp::Button>()->set_enabled(true);
    }
}
