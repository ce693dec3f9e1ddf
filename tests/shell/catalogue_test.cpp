// The catalogue: every activity reads the start-up scene's very arrays through its
// class-wide fields, and a return to the menu points them all at the new scene's.
#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "learn_shapes/LearnShapes_Controller.h"
#include "learn_shapes/ShapeObject.h"
#include "puzzles/BalloonFaster.h"
#include "puzzles/PartScript.h"
#include "puzzles/PuzzleObject.h"
#include "puzzles/Puzzles_Controller.h"
#include "shell/InitialisingScript.h"
#include "shell/MenuController.h"
#include "shell/MenuScene.h"
#include "shell/shell_fixture.h"
#include "sort_it_out/Controller_SortItOut.h"
#include "sort_it_out/MatchObj.h"
#include "trivia/Controller_Triva.h"
#include "trivia/TrivaObject.h"

namespace {

const char* const kShapes[] = {"circle", "crescent", "diamond", "heart", "hexagon",
                               "oval",   "rectangle", "square", "star",  "triangle"};

std::vector<sp::Array<sp::Sprite>> ObjectFields(const InitialisingScript& s) {
    return {s.Circle, s.Crescent, s.Dimond, s.Heart, s.Hexagon, s.Oval, s.Rectangle, s.Square, s.Star, s.Triangle};
}

}  // namespace

class CatalogueTest : public ShellFixture {
protected:
    // Each receiver must hold the very array of its source, not a copy.
    void ExpectReceiversShare(const InitialisingScript& s) {
        struct Clips { const char* name; const sp::Array<sp::AudioClip>& got; const sp::Array<sp::AudioClip>& want; };
        const Clips clips[] = {
            {"MenuController::UiClips", MenuController::UiClips, s.UiSounds},
            {"MenuScene::UiClips", MenuScene::UiClips, s.UiSounds},
            {"LearnShapes_Controller::ShapeNameClips", LearnShapes_Controller::ShapeNameClips, s.ShapeClips},
            {"LearnShapes_Controller::UiClips", LearnShapes_Controller::UiClips, s.UiSounds},
            {"ShapeObject::ShapeAudios", ShapeObject::ShapeAudios, s.ShapeClips},
            {"Controller_SortItOut::UiSounds", Controller_SortItOut::UiSounds, s.UiSounds},
            {"MatchObj::AppreciateSounds", MatchObj::AppreciateSounds, s.AppreciateSounds},
            {"MatchObj::EncrougeClips", MatchObj::EncrougeClips, s.EncrouageSounds},
            {"MatchObj::ObjectSounds", MatchObj::ObjectSounds, s.ObjectClips},
            {"MatchObj::UiClips", MatchObj::UiClips, s.UiSounds},
            {"Controller_Triva::UiClips", Controller_Triva::UiClips, s.UiSounds},
            {"Controller_Triva::ShapeNameClips", Controller_Triva::ShapeNameClips, s.ShapeClips},
            {"TrivaObject::UiClips", TrivaObject::UiClips, s.UiSounds},
            {"TrivaObject::AppreciateSounds", TrivaObject::AppreciateSounds, s.AppreciateSounds},
            {"PartScript::UISounds", PartScript::UISounds, s.UiSounds},
            {"PartScript::EncrouageSounds", PartScript::EncrouageSounds, s.EncrouageSounds},
            {"PuzzleObject::ShapeNameClips", PuzzleObject::ShapeNameClips, s.ShapeClips},
            {"Puzzles_Controller::AppreciateSounds", Puzzles_Controller::AppreciateSounds, s.AppreciateSounds},
            {"Puzzles_Controller::ShapeNameClips", Puzzles_Controller::ShapeNameClips, s.ShapeClips},
            {"Puzzles_Controller::UiClips", Puzzles_Controller::UiClips, s.UiSounds},
            {"BalloonFaster::UISounds", BalloonFaster::UISounds, s.UiSounds},
        };
        for (const Clips& c : clips) {
            EXPECT_FALSE(c.want.is_null()) << c.name << ": its source is unset in the scene";
            EXPECT_TRUE(c.got.same(c.want)) << c.name;
        }
        EXPECT_TRUE(LearnShapes_Controller::ShapeSprites.same(s.ShapeImages));
        EXPECT_TRUE(Controller_SortItOut::ShapeSprites.same(s.ShapeImages));
        EXPECT_TRUE(Puzzles_Controller::VehicleObjs.same(s.PuzzleShapes));

        // ObjectImages itself goes to two receivers; the trivia controller gets a list of
        // its own holding the same picture arrays.
        EXPECT_TRUE(LearnShapes_Controller::ObjectSprites.same(Controller_SortItOut::ObjectSprites));
        EXPECT_FALSE(Controller_Triva::ObjectSprites.same(LearnShapes_Controller::ObjectSprites));
        auto fields = ObjectFields(s);
        ASSERT_EQ(LearnShapes_Controller::ObjectSprites.count(), 10);
        ASSERT_EQ(Controller_Triva::ObjectSprites.count(), 10);
        for (int k = 0; k < 10; ++k) {
            EXPECT_TRUE(LearnShapes_Controller::ObjectSprites[k].same(fields[k])) << "entry " << k;
            EXPECT_TRUE(Controller_Triva::ObjectSprites[k].same(fields[k])) << "entry " << k;
        }
    }
};

TEST_F(CatalogueTest, EveryReceiverHoldsTheStartUpScenesArrays) {
    InitialisingScript* s = first<InitialisingScript>();
    ASSERT_NE(s, nullptr);
    ExpectReceiversShare(*s);
}

TEST_F(CatalogueTest, ReturningToTheMenuPointsEveryReceiverAtTheNewArrays) {
    InitialisingScript* before = first<InitialisingScript>();
    ASSERT_NE(before, nullptr);
    sp::Array<sp::AudioClip> old_ui = before->UiSounds;
    sp::Array<sp::Array<sp::Sprite>> old_objects = LearnShapes_Controller::ObjectSprites;

    for (int visit = 0; visit < 2; ++visit) reload_menu();

    InitialisingScript* after = first<InitialisingScript>();
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(after->UiSounds.same(old_ui)) << "the new scene brings new arrays";
    EXPECT_FALSE(LearnShapes_Controller::ObjectSprites.same(old_objects));
    ExpectReceiversShare(*after);
    // Ten entries again, not twenty or thirty.
    EXPECT_EQ(game().get_field("InitialisingScript.ObjectImages")->size(), 10u);
}

TEST_F(CatalogueTest, ArraysFollowTheShapeOrderAndTheObjectList) {
    InitialisingScript* s = first<InitialisingScript>();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->ShapeImages.count(), 10);
    ASSERT_EQ(s->ShapeClips.count(), 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(s->ShapeImages[k].name(), kShapes[k]);
        EXPECT_EQ(s->ShapeClips[k].name(), kShapes[k]);
    }

    std::ifstream in(std::string(SHAPEPLAY_SOURCE_DIR) + "/assets/art/objects.json");
    ASSERT_TRUE(in) << "assets/art/objects.json";
    nlohmann::json words = nlohmann::json::parse(in);
    auto fields = ObjectFields(*s);
    std::vector<std::string> object_clips;
    for (const sp::AudioClip& c : s->ObjectClips) object_clips.push_back(c.name());
    for (int k = 0; k < 10; ++k) {
        const auto& list = words.at(kShapes[k]);
        ASSERT_EQ(fields[k].size(), list.size()) << kShapes[k];
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string word = list[i].get<std::string>();
            EXPECT_EQ(fields[k][i].name(), word) << kShapes[k] << " #" << i;
            // Every picture can say its own name.
            EXPECT_NE(std::find(object_clips.begin(), object_clips.end(), word), object_clips.end()) << word;
        }
    }

    ASSERT_EQ(s->PuzzleShapes.count(), 9);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(s->PuzzleShapes[k].name(), kShapes[k]);

    std::vector<std::string> ui;
    for (const sp::AudioClip& c : s->UiSounds) ui.push_back(c.name());
    for (const char* name : {"ClickSound", "click", "hideSound", "level_complete", "Ui_22", "puzzle_match", "Drag",
                             "trolley", "waves", "Wrong Snap", "ButtonSound", "Rocket"})
        EXPECT_NE(std::find(ui.begin(), ui.end(), name), ui.end()) << name;
    EXPECT_FALSE(s->AppreciateSounds.empty());
    EXPECT_FALSE(s->EncrouageSounds.empty());
}

TEST_F(CatalogueTest, TheStartUpSceneLeavesTheCountersAtZero) {
    EXPECT_EQ(Config::ObjectCount, 0);
    EXPECT_EQ(Config::AdShowIndex, 0);
    EXPECT_EQ(TrivaObject::TrivaIndex, 0);
    game().run_seconds(4);
    EXPECT_EQ(Config::ObjectCount, 0);
    EXPECT_EQ(Config::AdShowIndex, 0);
    EXPECT_EQ(TrivaObject::TrivaIndex, 0);
}
