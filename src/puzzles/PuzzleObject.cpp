#include "puzzles/PuzzleObject.h"

#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/physics/box_collider_2d.h"
#include "presentation/Animations.h"

SP_REGISTER(PuzzleObject)

void PuzzleObject::reflect(sp::TypeBuilder<PuzzleObject>& t) {
    t.field("initialScale", &PuzzleObject::initialScale)
        .field("Initialpos", &PuzzleObject::Initialpos)
        .field("audioSource", &PuzzleObject::audioSource)
        .field("AudioObject", &PuzzleObject::AudioObject)
        .static_field("ShapeNameClips", &PuzzleObject::ShapeNameClips)
        .op("ObjectAnim", &PuzzleObject::ObjectAnim)
        .op("EnableCollider", &PuzzleObject::EnableCollider);
}

namespace {
constexpr double kMotionSeconds = 1.5;
constexpr double kLockAfterRestore = 0.5;
}  // namespace

void PuzzleObject::on_start() {
    initialScale = object().local_scale();
    Initialpos = object().position();
    AudioObject = sp::find("AudioSource");
    audioSource = AudioObject->get_component<sp::AudioSource>();
}

void PuzzleObject::on_touch_down() { start_routine(AnimOnclick()); }

void PuzzleObject::ObjectAnim() {
    get_component<sp::BoxCollider2D>()->set_enabled(false);
    PlayAudio(object().name(), ShapeNameClips);
    const int r = sp::random_range(1, 4);
    sp::debug_log(r);
    sp::Ref<Animations> anim = get_component<Animations>();
    if (r == 1) anim->StartWaveAnimation();
    if (r == 2) anim->StartShakeAnimation();
    if (r == 3) anim->StartOneJump();
}

sp::Routine PuzzleObject::AnimOnclick() {
    ObjectAnim();
    co_await sp::wait(kMotionSeconds);
    get_component<Animations>()->StopAfterTime(0);
    invoke("EnableCollider", kLockAfterRestore);
    object().set_local_scale(initialScale);
    object().set_position(Initialpos);
    object().set_local_euler_angles({0, 0, 0});
}

void PuzzleObject::EnableCollider() { get_component<sp::BoxCollider2D>()->set_enabled(true); }

void PuzzleObject::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audioSource, playbleclip, clips);
}
