#include "trivia/TrivaObject.h"

#include "common/Counting.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"
#include "trivia/Controller_Triva.h"

SP_REGISTER(TrivaObject)

void TrivaObject::reflect(sp::TypeBuilder<TrivaObject>& t) {
    t.field("TrollyPos", &TrivaObject::TrollyPos)
        .field("AudioObject", &TrivaObject::AudioObject)
        .field("audiosource", &TrivaObject::audiosource)
        .static_field("TrivaIndex", &TrivaObject::TrivaIndex)
        .static_field("AskedShape", &TrivaObject::AskedShape)
        .static_field("UiClips", &TrivaObject::UiClips)
        .static_field("AppreciateSounds", &TrivaObject::AppreciateSounds);
}

void TrivaObject::on_start() {
    AudioObject = sp::find("AudioSource");
    audiosource = AudioObject->get_component<sp::AudioSource>();
}

void TrivaObject::on_touch_down() { start_routine(ObJectAnim()); }

sp::Routine TrivaObject::ObJectAnim() {
    sp::ObjectRef TrivaScript = sp::find("Main Camera");
    sp::Ref<Controller_Triva> controller = TrivaScript->get_component<Controller_Triva>();
    sp::Ref<sp::BoxCollider2D> collider = get_component<sp::BoxCollider2D>();

    if (AskedShape->text == object().name()) {
        controller->DisableColliders();
        PlayAudio("waves", UiClips);
        // The trolley has five places; a sixth right answer has nowhere to go.
        if (!TrollyPos.in_range(TrivaIndex)) co_return;
        sp::tween::move_to(gameObject(), TrollyPos.at(TrivaIndex), {.time = 0.5f, .local = true});
        sp::tween::scale_to(gameObject(), {0.3f, 0.3f, 0.3f}, {.time = 0.5f});
        get_component<sp::SpriteRenderer>()->sorting_order = 1;
        CountUp(TrivaIndex);
        if (TrivaIndex == 5) {
            PlayAudio("waves", UiClips);
            co_await sp::wait(0.6);
            sp::AudioClip praise = AppreciateSounds.at(sp::random_range(0, AppreciateSounds.count()));
            audiosource->set_clip(praise);
            audiosource->play();
            co_await sp::wait(praise.length());
            PlayAudio("trolley", UiClips);
        }
        controller->RemoveQuestion();
        controller->AskQuestion();
        co_await sp::wait(1.2);
        controller->EnableColliders();
        sp::debug_log(TrivaIndex);
    } else {
        PlayAudio("Wrong Snap", UiClips);
        sp::tween::shake_scale(gameObject(), {0.2f, 0.2f, 0.2f}, {.time = 0.5f});
        sp::tween::shake_position(gameObject(), {0.2f, 0.2f, 0.2f}, {.time = 0.5f});
        collider->set_enabled(false);
        co_await sp::wait(0.6);
        collider->set_enabled(true);
    }
}

void TrivaObject::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}
