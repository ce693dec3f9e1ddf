#pragma once
// What the menu's buttons (and every activity's back button) do: open an activity,
// go back to the menu, quit, open the store page.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class MenuController : public sp::Component {
    SP_COMPONENT(MenuController)
public:
    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> UiClips;

    void on_start() override;

    void LoadCatagoryScene();
    void LoadLearnShapes();
    void LoadSortingScene();
    void LoadTrivingScene();
    void LoadPuzzleScene();
    void CloseApp();
    void SubmitReview();

private:
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audiosource;
    // There is no triangle puzzle.
    sp::Array<std::string> PuzzleScenes{"Puzzle_Circle", "Puzzle_Crescent", "Puzzle_Diamond",
                                        "Puzzle_Heart",  "Puzzle_Hexagon",  "Puzzle_Oval",
                                        "Puzzle_Rectangle", "Puzzle_Square", "Puzzle_Star"};

    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
};
