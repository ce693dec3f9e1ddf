#include "puzzles/BalloonFaster.h"

#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/physics/rigidbody_2d.h"

SP_REGISTER(BalloonFaster)

void BalloonFaster::reflect(sp::TypeBuilder<BalloonFaster>& t) {
    t.field("AudioObject", &BalloonFaster::AudioObject)
        .field("audioSource", &BalloonFaster::audioSource)
        .static_field("UISounds", &BalloonFaster::UISounds);
}

namespace {
constexpr float kShootUp = -10;  // gravity scale of a tapped balloon
}

void BalloonFaster::on_start() {
    AudioObject = sp::find("AudioSource");
    audioSource = AudioObject->get_component<sp::AudioSource>();
}

void BalloonFaster::on_touch_down() {
    PlayAudio("Rocket", UISounds);
    get_component<sp::Rigidbody2D>()->set_gravity_scale(kShootUp);
}

void BalloonFaster::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audioSource, playbleclip, clips);
}
