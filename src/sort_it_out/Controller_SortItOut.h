#pragma once
// The sort-it-out level: three random shapes fly into their rows, nine object pictures
// pop in, and the pictures that do not fit on the tray wait off screen.
#include <optional>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"
#include "presentation/IdleHint.h"

class Controller_SortItOut : public sp::Component {
    SP_COMPONENT(Controller_SortItOut)
public:
    // Set with the scene. MatchObjects is in tray order: the first five start on the tray.
    sp::Array<sp::ObjectRef> MatchObjects;
    sp::Array<sp::Array<sp::ObjectRef>> MatchObjectsList{std::vector<sp::Array<sp::ObjectRef>>{}};
    sp::Array<sp::ObjectRef> Shape_1_Match;
    sp::Array<sp::ObjectRef> Shape_2_Match;
    sp::Array<sp::ObjectRef> Shape_3_Match;
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audiosource;
    sp::Array<sp::ObjectRef> ShapeObjects;
    sp::Array<sp::Vec3> ShapePositions{{0, 6.1f, 0}, {0, 3.3f, 0}, {0, 0.55f, 0}};
    sp::Vec3 MoveFrom{21, -2.25f, 0};
    sp::Array<sp::Array<sp::Vec3>> MatchObjPositions{std::vector<sp::Array<sp::Vec3>>{}};
    sp::Array<sp::Vec3> Shape_1{{3, 6, 0}, {6, 6, 0}, {9, 6, 0}};
    sp::Array<sp::Vec3> Shape_2{{3, 3.2f, 0}, {6, 3.2f, 0}, {9, 3.2f, 0}};
    sp::Array<sp::Vec3> Shape_3{{3, 0.6f, 0}, {6, 0.6f, 0}, {9, 0.6f, 0}};

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::Sprite> ShapeSprites;
    inline static sp::Array<sp::Array<sp::Sprite>> ObjectSprites;
    inline static sp::Array<sp::AudioClip> UiSounds;
    // Pictures matched in the current level; 9 completes it.
    inline static int matchindex = 0;

    void on_create() override;
    void on_start() override;

    void PopulateObjects();
    void LoadNextLevel();

private:
    void AssignSprites();
    sp::Routine PopulateShapeobjects();
    void EnableShapeColliders();
    sp::Routine PopulateMatchObjects();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
    // A picture still on the tray and its row's shape, once the level waits for the child.
    std::optional<HintMove> NextHint() const;

    bool populated = false;
};
