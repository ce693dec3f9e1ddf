#include "puzzles/PartScript.h"

#include "common/Config.h"
#include "common/Counting.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/input/pointer.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/tween/tween.h"

SP_REGISTER(PartScript)

void PartScript::reflect(sp::TypeBuilder<PartScript>& t) {
    t.field("screenPoint", &PartScript::screenPoint)
        .field("IsDragable", &PartScript::IsDragable)
        .field("offset", &PartScript::offset)
        .field("InitialColliderSize", &PartScript::InitialColliderSize)
        .field("ShapePuzzleScenes", &PartScript::ShapePuzzleScenes)
        .field("index", &PartScript::index)
        .field("Spark", &PartScript::Spark)
        .field("shadowObj", &PartScript::shadowObj)
        .field("Disorder", &PartScript::Disorder)
        .field("AudioObject", &PartScript::AudioObject)
        .field("audioSource", &PartScript::audioSource)
        .field("spriteRender", &PartScript::spriteRender)
        .field("InitialPos", &PartScript::InitialPos)
        .static_field("UISounds", &PartScript::UISounds)
        .static_field("EncrouageSounds", &PartScript::EncrouageSounds)
        .op("ClappedPuzzle", &PartScript::ClappedPuzzle)
        .op("ArrangeInDisorder", &PartScript::ArrangeInDisorder)
        .op("EnableColliders", &PartScript::EnableColliders)
        .op("EnableCollider", &PartScript::EnableCollider)
        .op("NextBtnVehicles", &PartScript::NextBtnVehicles)
        .op("PrevBtnVehicles", &PartScript::PrevBtnVehicles);
}

namespace {
// The drag shifts a piece this far from where the finger picked it up.
constexpr sp::Vec3 kPickShift{0.1f, 0.1f, 0.1f};
// While dragged only the piece's centre makes contact.
constexpr sp::Vec2 kDragColliderSize{0.1f, 0.1f};
constexpr int kSnappedSortingOrder = 2;
}  // namespace

void PartScript::on_create() {
    ShapePuzzleScenes = sp::Array<std::string>(std::vector<std::string>(9));
    ShapePuzzleScenes[0] = "Puzzle_Circle";
    ShapePuzzleScenes[1] = "Puzzle_Crescent";
    ShapePuzzleScenes[2] = "Puzzle_Diamond";
    ShapePuzzleScenes[3] = "Puzzle_Heart";
    ShapePuzzleScenes[4] = "Puzzle_Hexagon";
    ShapePuzzleScenes[5] = "Puzzle_Oval";
    ShapePuzzleScenes[6] = "Puzzle_Rectangle";
    ShapePuzzleScenes[7] = "Puzzle_Square";
    ShapePuzzleScenes[8] = "Puzzle_Star";
}

void PartScript::on_start() {
    invoke("ArrangeInDisorder", 1);
    invoke("EnableColliders", 2);
    InitialPos = Disorder->position();
    spriteRender = get_component<sp::SpriteRenderer>();
    shadowObj = sp::find(object().name() + "_T");
    sp::Ref<sp::BoxCollider2D> collider = get_component<sp::BoxCollider2D>();
    collider->set_size(spriteRender->sprite.size());
    InitialColliderSize = collider->size();
    AudioObject = sp::find("AudioSource");
    audioSource = AudioObject->get_component<sp::AudioSource>();
}

void PartScript::ArrangeInDisorder() {
    PlayAudio("Drag", UISounds);
    sp::tween::move_to(gameObject(), Disorder->position(), {.time = 0.5f, .ease = sp::Ease::spring});
}

void PartScript::on_touch_down() {
    if (!IsDragable) return;
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
    screenPoint = cam->world_to_screen(object().position() - kPickShift);
    sp::Vec2 touch = sp::pointer_position();
    offset = object().position() - cam->screen_to_world({touch.x, touch.y, screenPoint.z});
}

void PartScript::on_drag() {
    if (!IsDragable) return;
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
    get_component<sp::BoxCollider2D>()->set_size(kDragColliderSize);
    sp::Vec2 touch = sp::pointer_position();
    object().set_position(cam->screen_to_world({touch.x, touch.y, screenPoint.z}) + offset + kPickShift);
}

void PartScript::on_contact(sp::ObjectRef other) {
    // The tween check keeps a piece flying past its own target (scatter, return) loose.
    if (other->name() != shadowObj->name() || sp::tween::count(gameObject()) != 0) return;
    ClappedPuzzle();
    sp::instantiate(Spark, object().position(), {0, 0, 0});
    if (auto particles = Spark->get_component<sp::ParticleSystem>()) particles->play();
}

void PartScript::ClappedPuzzle() {
    PlayAudio("puzzle_match", UISounds);
    IsDragable = false;
    object().set_position(shadowObj->position());
    spriteRender->sorting_order = kSnappedSortingOrder;
    shadowObj->set_active(false);
    CountUp(Config::ObjectCount);
    sp::debug_log(Config::ObjectCount);
}

void PartScript::on_release() {
    if (!IsDragable) return;
    audioSource->set_clip(EncrouageSounds.at(static_cast<std::size_t>(sp::random_range(0, EncrouageSounds.count()))));
    audioSource->play();
    FlyHome();
}

// The child never let go: the piece goes home without a word.
void PartScript::on_cancel() {
    if (IsDragable) FlyHome();
}

void PartScript::FlyHome() {
    object().set_local_euler_angles({0, 0, 0});
    sp::tween::move_to(gameObject(), InitialPos, {.time = 0.5f, .ease = sp::Ease::spring});
    sp::Ref<sp::BoxCollider2D> collider = get_component<sp::BoxCollider2D>();
    collider->set_size(InitialColliderSize);
    // Off while it flies home, so it cannot be caught on the way.
    collider->set_enabled(false);
    invoke("EnableCollider", 0.6);
}

void PartScript::EnableColliders() { get_component<sp::BoxCollider2D>()->set_enabled(true); }

void PartScript::EnableCollider() { get_component<sp::BoxCollider2D>()->set_enabled(true); }

void PartScript::FindSceneIndex() {
    const std::string& scene = sp::active_scene_name();
    for (int i = 0; i < ShapePuzzleScenes.count(); ++i)
        if (ShapePuzzleScenes[static_cast<std::size_t>(i)] == scene) index = i;
}

void PartScript::LoadPuzzleAtIndex() {
    sp::debug_log(index);
    Config::ObjectCount = 0;
    PlayAudio("click", UISounds);
    sp::load_scene(ShapePuzzleScenes.at(static_cast<std::size_t>(index)));
}

void PartScript::NextBtnVehicles() {
    FindSceneIndex();
    index += 1;
    if (index == ShapePuzzleScenes.count()) index = 0;
    LoadPuzzleAtIndex();
}

void PartScript::PrevBtnVehicles() {
    FindSceneIndex();
    if (index == 0) index = ShapePuzzleScenes.count();
    index -= 1;
    LoadPuzzleAtIndex();
}

void PartScript::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audioSource, playbleclip, clips);
}
