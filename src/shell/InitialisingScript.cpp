#include "shell/InitialisingScript.h"

#include "learn_shapes/LearnShapes_Controller.h"
#include "learn_shapes/ShapeObject.h"
#include "platform/core/engine.h"
#include "platform/render/clip_animation.h"
#include "platform/tween/tween.h"
#include "puzzles/BalloonFaster.h"
#include "puzzles/PartScript.h"
#include "puzzles/PuzzleObject.h"
#include "puzzles/Puzzles_Controller.h"
#include "shell/MenuController.h"
#include "shell/MenuScene.h"
#include "sort_it_out/Controller_SortItOut.h"
#include "sort_it_out/MatchObj.h"
#include "trivia/Controller_Triva.h"
#include "trivia/TrivaObject.h"

SP_REGISTER(InitialisingScript)

void InitialisingScript::reflect(sp::TypeBuilder<InitialisingScript>& t) {
    t.field("ShapeImages", &InitialisingScript::ShapeImages)
        .field("PuzzleShapes", &InitialisingScript::PuzzleShapes)
        .field("Title", &InitialisingScript::Title)
        .field("playbtn", &InitialisingScript::playbtn)
        .field("ObjectImages", &InitialisingScript::ObjectImages)
        .field("Circle", &InitialisingScript::Circle)
        .field("Crescent", &InitialisingScript::Crescent)
        .field("Dimond", &InitialisingScript::Dimond)
        .field("Heart", &InitialisingScript::Heart)
        .field("Hexagon", &InitialisingScript::Hexagon)
        .field("Oval", &InitialisingScript::Oval)
        .field("Rectangle", &InitialisingScript::Rectangle)
        .field("Square", &InitialisingScript::Square)
        .field("Star", &InitialisingScript::Star)
        .field("Triangle", &InitialisingScript::Triangle)
        .field("audiosource", &InitialisingScript::audiosource)
        .field("ShapeClips", &InitialisingScript::ShapeClips)
        .field("ObjectClips", &InitialisingScript::ObjectClips)
        .field("UiSounds", &InitialisingScript::UiSounds)
        .field("AppreciateSounds", &InitialisingScript::AppreciateSounds)
        .field("EncrouageSounds", &InitialisingScript::EncrouageSounds);
}

void InitialisingScript::on_create() {
    // Entry k is the object-picture array of shape k.
    ObjectImages.push_back(Circle);
    ObjectImages.push_back(Crescent);
    ObjectImages.push_back(Dimond);
    ObjectImages.push_back(Heart);
    ObjectImages.push_back(Hexagon);
    ObjectImages.push_back(Oval);
    ObjectImages.push_back(Rectangle);
    ObjectImages.push_back(Square);
    ObjectImages.push_back(Star);
    ObjectImages.push_back(Triangle);

    // The receivers share these very arrays; only the trivia controller gets a list of
    // its own (holding the same picture arrays).
    MenuController::UiClips = UiSounds;
    MenuScene::UiClips = UiSounds;

    LearnShapes_Controller::ShapeNameClips = ShapeClips;
    LearnShapes_Controller::UiClips = UiSounds;
    LearnShapes_Controller::ShapeSprites = ShapeImages;
    LearnShapes_Controller::ObjectSprites = ObjectImages;
    ShapeObject::ShapeAudios = ShapeClips;

    Controller_SortItOut::ShapeSprites = ShapeImages;
    Controller_SortItOut::ObjectSprites = ObjectImages;
    Controller_SortItOut::UiSounds = UiSounds;
    MatchObj::AppreciateSounds = AppreciateSounds;
    MatchObj::EncrougeClips = EncrouageSounds;
    MatchObj::ObjectSounds = ObjectClips;
    MatchObj::UiClips = UiSounds;

    Controller_Triva::ObjectSprites = ObjectImages.copy();
    Controller_Triva::UiClips = UiSounds;
    Controller_Triva::ShapeNameClips = ShapeClips;
    TrivaObject::UiClips = UiSounds;
    TrivaObject::AppreciateSounds = AppreciateSounds;

    PartScript::UISounds = UiSounds;
    PartScript::EncrouageSounds = EncrouageSounds;
    PuzzleObject::ShapeNameClips = ShapeClips;
    Puzzles_Controller::AppreciateSounds = AppreciateSounds;
    Puzzles_Controller::ShapeNameClips = ShapeClips;
    Puzzles_Controller::UiClips = UiSounds;
    Puzzles_Controller::VehicleObjs = PuzzleShapes;
    BalloonFaster::UISounds = UiSounds;
}

void InitialisingScript::on_start() {
    audiosource = sp::find("AudioSource");
    audiosource->dont_destroy_on_load();
    start_routine(TitleAnimation());
}

sp::Routine InitialisingScript::TitleAnimation() {
    Title->set_active(true);
    sp::tween::scale_from(Title, sp::Vec3{0, 0, 0}, {.time = 2, .ease = sp::Ease::easeOutExpo});
    co_await sp::wait(2);

    playbtn->set_active(true);
    sp::tween::scale_from(playbtn, sp::Vec3{0, 0, 0}, {.time = 1, .ease = sp::Ease::easeOutExpo});
    co_await sp::wait(1);

    playbtn->get_component<sp::ClipAnimation>()->set_enabled(true);
}
