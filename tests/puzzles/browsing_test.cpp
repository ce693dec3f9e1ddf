// Next / previous puzzle buttons and the replay through a fade.
#include "platform/render/scene_fade.h"
#include "puzzles/puzzle_fixture.h"

namespace {

// Taps the browse and replay buttons in opened puzzle scenes and checks the scene that results,
// the sounds and the shared Config::ObjectCount. Each BrowseCase row feeds one run of the
// parameterised test, while the other tests cover a piece outside the puzzle list and a reload
// through the fade.
struct BrowseCase {
    const char* from;
    const char* button;
    const char* to;
    int index;
};

class BrowseTest : public PuzzleFixture, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseTest, ButtonLoadsTheNeighbourAndResetsTheCount) {
    const BrowseCase c = GetParam();
    open(c.from);
    game().run_seconds(0.2);
    // A count above 0 makes the reset visible. It stays below 4, at which the controller starts
    // the finale and zeroes the count itself.
    Config::ObjectCount = 3;
    game().clear_events();
    ASSERT_TRUE(game().tap(obj(c.button)));
    game().run_frames(3);
    EXPECT_EQ(engine().active_scene(), c.to);
    EXPECT_EQ(clip_count("click"), 1);
    EXPECT_EQ(log_count(std::to_string(c.index)), 1);
    EXPECT_EQ(Config::ObjectCount, 0);
}

// Puzzle_Circle has index 0 and Puzzle_Star index 8, so the first two rows wrap round the ends of
// the list. Puzzle_Heart lies between 2 and 4, so its rows are plain steps.
INSTANTIATE_TEST_SUITE_P(Ends, BrowseTest, ::testing::Values(
    BrowseCase{"Puzzle_Star", "NextButton", "Puzzle_Circle", 0},
    BrowseCase{"Puzzle_Circle", "PreviousButton", "Puzzle_Star", 8},
    BrowseCase{"Puzzle_Heart", "NextButton", "Puzzle_Hexagon", 4},
    BrowseCase{"Puzzle_Heart", "PreviousButton", "Puzzle_Diamond", 2}));

class BrowsingTest : public PuzzleFixture {};

TEST_F(BrowsingTest, OutsideTheListBrowsesAsTheFirstPuzzle) {
    // A piece in a scene that is not a puzzle scene finds no entry and keeps index 0.
    sp::ObjectRef o = engine().create_object("stray piece");
    PartScript& p = o->add_component<PartScript>();
    p.NextBtnVehicles();
    game().run_frames(1);
    // One step on from index 0 is index 1, this puzzle.
    EXPECT_EQ(engine().active_scene(), "Puzzle_Crescent");
}

TEST_F(BrowsingTest, ReplayReloadsTheSamePuzzleThroughABlackFade) {
    open_ready("Puzzle_Hexagon");
    drag_piece(1, target(1));
    // Without one snapped piece, the loose-piece checks at the end would hold even if nothing had
    // reloaded.
    ASSERT_EQ(Config::ObjectCount, 1);
    game().clear_events();
    ASSERT_TRUE(game().tap(obj("ReplayButton")));
    game().run_frames(3);
    EXPECT_EQ(clip_count("ButtonSound"), 1);
    sp::SceneFade* fade = sp::SceneFade::current();
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->active());
    game().run_seconds(0.2);
    const sp::Color c = fade->overlay();
    EXPECT_EQ(c.r + c.g + c.b, 0.0f);
    EXPECT_GT(c.a, 0.0f);

    game().run_seconds(1.0);
    auto scenes = game().events_of("scene");
    // Events were cleared before the tap, so this proves a single load.
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["name"], "Puzzle_Hexagon");
    // A fresh puzzle: every piece loose again, the count back at 0.
    EXPECT_EQ(Config::ObjectCount, 0);
    EXPECT_TRUE(part(1)->IsDragable);
    EXPECT_TRUE(target(1)->active_self());
}

}  // namespace
