#include "shell/MenuScene.h"

#include "common/Counting.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/tween/tween.h"

SP_REGISTER(MenuScene)

void MenuScene::reflect(sp::TypeBuilder<MenuScene>& t) {
    t.field("MenuBtns", &MenuScene::MenuBtns)
        .field("RateusCanvas", &MenuScene::RateusCanvas)
        .field("AudioObject", &MenuScene::AudioObject)
        .field("audiosource", &MenuScene::audiosource)
        .static_field("UiClips", &MenuScene::UiClips)
        .field("trasIndex", &MenuScene::trasIndex)
        .op("EnableRateus", &MenuScene::EnableRateus)
        .op("DisableRateus", &MenuScene::DisableRateus);
}

void MenuScene::on_start() {
    AudioObject = sp::find("AudioSource");
    audiosource = AudioObject->get_component<sp::AudioSource>();
    rateusScale = RateusCanvas->local_scale();
    start_routine(EnableButtons());
}

sp::Routine MenuScene::EnableButtons() {
    for (int i = 0; i < MenuBtns.count(); ++i) {
        sp::ObjectRef b = MenuBtns.at(i);
        b->set_active(true);
        // Only the first four buttons click; the rest come in silently.
        if (trasIndex <= 3) PlayAudio("click", UiClips);
        sp::tween::scale_from(b, sp::Vec3{0, 0, 0}, {.time = 0.5f, .ease = sp::Ease::easeOutExpo});
        co_await sp::wait(0.2);
        CountUp(trasIndex);
    }
}

void MenuScene::EnableRateus() {
    PlayAudio("ClickSound", UiClips);
    sp::tween::stop(RateusCanvas);
    RateusCanvas->set_local_scale(rateusScale);
    RateusCanvas->set_active(true);
    sp::tween::scale_from(RateusCanvas, sp::Vec3{0, 0, 0}, {.time = 0.5f, .ease = sp::Ease::easeInOutExpo});
}

void MenuScene::DisableRateus() {
    PlayAudio("ClickSound", UiClips);
    RateusCanvas->set_active(false);
}

void MenuScene::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}
