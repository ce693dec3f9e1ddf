/*
 * A touch starts a routine that shakes the object, plays the clip named after its sprite and
 * switches the object's own collider off until the shake ends. The sound goes through one audio
 * source that on_start looks up by object name, so on_start has to run before the first touch.
 */
#include "learn_shapes/ShapeObject.h"

#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"

SP_REGISTER(ShapeObject)

void ShapeObject::reflect(sp::TypeBuilder<ShapeObject>& t) {
    t.field("AudioObject", &ShapeObject::AudioObject)
        .field("audiosource", &ShapeObject::audiosource)
        .static_field("ShapeAudios", &ShapeObject::ShapeAudios);
}

namespace {
constexpr sp::Vec3 kWobble{0.1f, 0.1f, 0.1f};
constexpr float kWobbleTime = 0.5f;
}  // namespace

void ShapeObject::on_start() {
    AudioObject = sp::find("AudioSource");
    audiosource = AudioObject->get_component<sp::AudioSource>();
}

void ShapeObject::on_touch_down() {
    start_routine(ObjectClicked());
}

sp::Routine ShapeObject::ObjectClicked() {
    sp::tween::shake_scale(gameObject(), kWobble, {.time = kWobbleTime});
    sp::tween::shake_position(gameObject(), kWobble, {.time = kWobbleTime});
    // The sprite's name is the key of its shape-name clip.
    PlayAudio(get_component<sp::SpriteRenderer>()->sprite.name(), ShapeAudios);
    // Off for the wobble, so taps in the meantime do not stack up.
    get_component<sp::BoxCollider2D>()->set_enabled(false);
    // As long as both shakes, which start together, so the collider comes back on just as the
    // wobble ends.
    co_await sp::wait(kWobbleTime);
    get_component<sp::BoxCollider2D>()->set_enabled(true);
}

void ShapeObject::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}
