#include "puzzles/Puzzles_Controller.h"

#include <cctype>

#include "ads/AdsScript.h"
#include "common/Config.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/render/scene_fade.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/ui.h"
#include "platform/tween/tween.h"
#include "puzzles/PartScript.h"

SP_REGISTER(Puzzles_Controller)

void Puzzles_Controller::reflect(sp::TypeBuilder<Puzzles_Controller>& t) {
    t.field("VehicleText", &Puzzles_Controller::VehicleText)
        .field("PartObjs", &Puzzles_Controller::PartObjs)
        .field("ShadowObject", &Puzzles_Controller::ShadowObject)
        .field("Balloons", &Puzzles_Controller::Balloons)
        .field("audioSource", &Puzzles_Controller::audioSource)
        .field("AudioObject", &Puzzles_Controller::AudioObject)
        .static_field("AppreciateSounds", &Puzzles_Controller::AppreciateSounds)
        .static_field("ShapeNameClips", &Puzzles_Controller::ShapeNameClips)
        .static_field("UiClips", &Puzzles_Controller::UiClips)
        .static_field("VehicleObjs", &Puzzles_Controller::VehicleObjs)
        .op("ReloadSceneWithFade", &Puzzles_Controller::ReloadSceneWithFade);
}

namespace {
constexpr int kSnapsToFinish = 4;
constexpr int kBalloonCount = 10;
constexpr float kBalloonLift = -0.2f;  // gravity scale: floats slowly upwards
constexpr int kReleasedBalloonOrder = 3;
constexpr sp::Color kFadeColour{0, 0, 0, 1};
constexpr float kFadeValue = 3;

std::string Capitalised(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}
}  // namespace

void Puzzles_Controller::on_start() {
    AudioObject = sp::find("AudioSource");
    audioSource = AudioObject->get_component<sp::AudioSource>();
    Config::ObjectCount = 0;
    PlayAudio(ShadowObject->name(), ShapeNameClips);
    auto& hint = object().add_component<IdleHint>();
    hint.Activity = "Puzzles";
    hint.Choose = [this] { return NextHint(); };
}

std::optional<HintMove> Puzzles_Controller::NextHint() const {
    for (sp::ObjectRef piece : PartObjs) {
        if (!piece.alive() || !piece->active_in_hierarchy()) continue;
        auto part = piece->get_component<PartScript>();
        auto collider = piece->get_component<sp::BoxCollider2D>();
        if (!part || !part->IsDragable || !collider || !collider->enabled()) continue;
        if (!part->shadowObj.alive() || !part->shadowObj->active_in_hierarchy()) continue;
        return HintMove{piece, part->shadowObj, sp::engine().assets().clip("hints/drag_pieces")};
    }
    return std::nullopt;
}

void Puzzles_Controller::on_update() {
    if (Config::ObjectCount >= kSnapsToFinish) {
        Config::ObjectCount = 0;
        sp::debug_log("Final animation");
        start_routine(FinalAnimation());
    }
}

sp::Routine Puzzles_Controller::FinalAnimation() {
    co_await sp::wait(1.5);
    for (sp::ObjectRef part : PartObjs) part->set_active(false);

    const std::string name = ShadowObject->name();
    for (const sp::Sprite& picture : VehicleObjs) {
        if (picture.name() == name) ShadowObject->get_component<sp::SpriteRenderer>()->sprite = picture;
        VehicleText->child(0)->get_component<sp::Text>()->text = Capitalised(name);
    }
    PlayAudio(name, ShapeNameClips);
    sp::tween::scale_from(ShadowObject, sp::Vec3(0, 0, 0), {.time = 1, .ease = sp::Ease::spring});
    VehicleText->set_active(true);
    sp::tween::scale_from(VehicleText, sp::Vec3(0, 0, 0), {.time = 1, .ease = sp::Ease::spring});
    co_await sp::wait(1);

    start_routine(BalloonExplosion());
    audioSource->set_clip(AppreciateSounds.at(static_cast<std::size_t>(sp::random_range(0, AppreciateSounds.count()))));
    audioSource->play();
    co_await sp::wait(audioSource->clip.length());
    co_await sp::wait(5);
    ShadowObject->get_component<sp::BoxCollider2D>()->set_enabled(true);
}

sp::Routine Puzzles_Controller::BalloonExplosion() {
    sp::ObjectRef Balloon = Balloons.at(static_cast<std::size_t>(sp::random_range(0, Balloons.count())));
    sp::Array<sp::Vec3> spawnPositions;
    for (int k = 0; k < kBalloonCount; ++k) spawnPositions.push_back(Balloons.at(static_cast<std::size_t>(k))->position());
    const sp::Vec3 spawnRotation{0, 0, 0};

    for (int i = 0; i < kBalloonCount; ++i) {
        sp::instantiate(Balloon, spawnPositions[static_cast<std::size_t>(sp::random_range(0, kBalloonCount))], spawnRotation);
        sp::ObjectRef released = Balloons.at(static_cast<std::size_t>(i));
        released->get_component<sp::BoxCollider2D>()->set_enabled(true);
        released->get_component<sp::Rigidbody2D>()->set_gravity_scale(kBalloonLift);
        co_await sp::wait(0.2);
        released->get_component<sp::SpriteRenderer>()->sorting_order = kReleasedBalloonOrder;
    }
    co_await sp::wait(3);
    // Every finished puzzle asks; the advertising component decides whether one is ready.
    AdsScript::instance->DisplayIntersitial();
}

void Puzzles_Controller::ReloadSceneWithFade() {
    std::string scene = sp::active_scene_name();
    PlayAudio("ButtonSound", UiClips);
    sp::scene_fade::fade_to_scene(scene, kFadeColour, kFadeValue);
}

void Puzzles_Controller::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audioSource, playbleclip, clips);
}
