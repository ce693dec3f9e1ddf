#include "shell/MenuController.h"

#include "ads/AdCadence.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/services/url_opener.h"
#include "trivia/TrivaObject.h"

SP_REGISTER(MenuController)

void MenuController::reflect(sp::TypeBuilder<MenuController>& t) {
    t.field("AudioObject", &MenuController::AudioObject)
        .field("audiosource", &MenuController::audiosource)
        .static_field("UiClips", &MenuController::UiClips)
        .field("PuzzleScenes", &MenuController::PuzzleScenes)
        .op("LoadCatagoryScene", &MenuController::LoadCatagoryScene)
        .op("LoadLearnShapes", &MenuController::LoadLearnShapes)
        .op("LoadSortingScene", &MenuController::LoadSortingScene)
        .op("LoadTrivingScene", &MenuController::LoadTrivingScene)
        .op("LoadPuzzleScene", &MenuController::LoadPuzzleScene)
        .op("CloseApp", &MenuController::CloseApp)
        .op("SubmitReview", &MenuController::SubmitReview);
}

void MenuController::on_start() {
    AudioObject = sp::find("AudioSource");
    audiosource = AudioObject->get_component<sp::AudioSource>();
}

void MenuController::LoadCatagoryScene() {
    CountTowardsAdvertMultipleOfThree();
    PlayAudio("ClickSound", UiClips);
    sp::load_scene("InitialisingScene");
}

void MenuController::LoadLearnShapes() {
    PlayAudio("ClickSound", UiClips);
    sp::load_scene("LearnShapes");
}

void MenuController::LoadSortingScene() {
    PlayAudio("ClickSound", UiClips);
    sp::load_scene("SortItOut");
}

void MenuController::LoadTrivingScene() {
    PlayAudio("ClickSound", UiClips);
    sp::load_scene("Triva");
    // The load waits for the end of the frame, so the new game still starts at 0.
    TrivaObject::TrivaIndex = 0;
}

void MenuController::LoadPuzzleScene() {
    int i = sp::random_range(0, PuzzleScenes.count());
    PlayAudio("ClickSound", UiClips);
    sp::load_scene(PuzzleScenes.at(i));
}

void MenuController::CloseApp() {
    PlayAudio("ClickSound", UiClips);
    sp::engine().quit();
}

void MenuController::SubmitReview() {
    PlayAudio("ClickSound", UiClips);
    sp::open_url(SHAPEPLAY_STORE_URL);
}

void MenuController::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}
