// The category menu: its timeline, its buttons and where each one leads.
#include <cmath>
#include <set>

#include "platform/render/clip_animation.h"
#include "platform/render/ui.h"
#include "shell/MenuController.h"
#include "shell/MenuScene.h"
#include "shell/shell_fixture.h"

namespace {

constexpr int kFps = 60;
int frames(double seconds) { return static_cast<int>(std::lround(seconds * kFps)); }

}  // namespace

class MenuTest : public ShellFixture {
protected:
    // Runs until the game clock reads t (the scene started at 0).
    void run_to(double t) {
        int target = frames(t);
        int now = static_cast<int>(engine().frame());
        ASSERT_LE(now, target) << "already past " << t << " s";
        game().run_frames(target - now);
    }

    // The scene a load request leads to: the one now active, or the one the engine
    // could not find (it says so in one warning).
    std::string scene_after_one_frame() {
        std::string before = engine().active_scene();
        game().clear_events();
        game().run_frames(1);
        if (engine().active_scene() != before) return engine().active_scene();
        for (const auto& w : game().events_of("warning")) {
            std::string text = w.value("text", "");
            auto a = text.find("scene '");
            if (a == std::string::npos) continue;
            a += 7;
            return text.substr(a, text.find('\'', a) - a);
        }
        return "";
    }

    float scale_x(sp::ObjectRef o) { return o->local_scale().x; }

    // The menu buttons in the order they come in.
    std::vector<sp::ObjectRef> buttons() {
        MenuScene* m = first<MenuScene>();
        EXPECT_NE(m, nullptr);
        return m ? m->MenuBtns.items() : std::vector<sp::ObjectRef>{};
    }
};

TEST_F(MenuTest, ButtonsComeInOneEveryFifthOfASecondAndOnlyTheFirstFourClick) {
    auto btns = buttons();
    ASSERT_EQ(btns.size(), 6u);
    for (std::size_t k = 0; k < btns.size(); ++k) {
        // Button k is shown 0.2 * k s after the start, not a frame earlier.
        if (k > 0) {
            run_to(0.2 * k - 1.0 / kFps);
            EXPECT_FALSE(btns[k]->active_self()) << "button " << k << " shown early";
        }
        run_to(0.2 * k);
        EXPECT_TRUE(btns[k]->active_self()) << "button " << k << " not shown at " << 0.2 * k << " s";
        for (std::size_t later = k + 1; later < btns.size(); ++later) EXPECT_FALSE(btns[later]->active_self());
    }
    run_to(2);
    std::vector<double> clicks;
    for (const auto& e : game().events_of("clip"))
        if (e.value("name", "") == "click") clicks.push_back(e.value("t", -1.0));
    ASSERT_EQ(clicks.size(), 4u) << "the fifth and sixth buttons come in silently";
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(clicks[k], 0.2 * k, 1e-3) << "click " << k;
    EXPECT_EQ(first<MenuScene>() ? game().get_field("MenuScene.trasIndex")->get<int>() : -1, 6);
}

TEST_F(MenuTest, TheSixthButtonIsFullyGrownHalfASecondAfterItIsShown) {
    sp::ObjectRef sixth = buttons().at(5);
    run_to(1.0);
    ASSERT_TRUE(sixth->active_self());
    EXPECT_LT(scale_x(sixth), 1.0f);
    run_to(1.4);
    EXPECT_LT(scale_x(sixth), 1.0f);
    EXPECT_GT(scale_x(sixth), 0.5f);
    run_to(1.5);
    EXPECT_FLOAT_EQ(scale_x(sixth), 1.0f);
}

TEST_F(MenuTest, TitleGrowsInOverTwoSecondsThenThePlayButtonOverOne) {
    sp::ObjectRef title = obj("InitialisingScript.Title");
    sp::ObjectRef play = obj("InitialisingScript.playbtn");
    auto pulse = play->get_component<sp::ClipAnimation>();
    ASSERT_TRUE(pulse.alive()) << "the play button carries its pulse";

    EXPECT_TRUE(title->active_self());
    EXPECT_FALSE(play->active_self());
    run_to(1.9);
    EXPECT_LT(scale_x(title), 1.0f);
    run_to(2.0);
    EXPECT_FLOAT_EQ(scale_x(title), 1.0f);
    EXPECT_TRUE(play->active_self());
    EXPECT_FALSE(pulse->enabled());

    run_to(2.9);
    EXPECT_LT(scale_x(play), 1.0f);
    EXPECT_FALSE(pulse->enabled());
    run_to(3.0);
    EXPECT_NEAR(scale_x(play), 1.0f, 2e-3f);
    EXPECT_TRUE(pulse->enabled());
}

TEST_F(MenuTest, EachActivityOperationClicksAndOpensItsScene) {
    struct Case { const char* op; const char* scene; };
    const Case cases[] = {
        {"LoadLearnShapes", "LearnShapes"},
        {"LoadSortingScene", "SortItOut"},
        {"LoadTrivingScene", "Triva"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        game().start("InitialisingScene");
        game().clear_events();
        std::string err;
        ASSERT_TRUE(game().call(std::string("MenuController.") + c.op, &err)) << err;
        EXPECT_EQ(clip_count("ClickSound"), 1);
        EXPECT_TRUE(engine().load_pending()) << "the load waits for the end of the frame";
        EXPECT_EQ(scene_after_one_frame(), c.scene);
    }
}

TEST_F(MenuTest, TheMenuButtonsAreWiredToTheirActivities) {
    struct Case { const char* button; const char* scene_prefix; };
    const Case cases[] = {
        {"LearnButton", "LearnShapes"},
        {"SortButton", "SortItOut"},
        {"TriviaButton", "Triva"},
        {"PuzzleButton", "Puzzle_"},
        {"PlayButton", "LearnShapes"},  // what a child expects: straight into shapes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        game().start("InitialisingScene");
        game().run_seconds(3.1);  // everything has come in
        ASSERT_TRUE(game().tap(obj(c.button)));
        game().run_frames(1);  // touch down
        EXPECT_EQ(scene_after_one_frame().rfind(c.scene_prefix, 0), 0u);
    }
}

TEST_F(MenuTest, PuzzlePickReachesAllNinePuzzlesAndNeverATriangle) {
    const std::set<std::string> nine = {"Puzzle_Circle", "Puzzle_Crescent", "Puzzle_Diamond",
                                        "Puzzle_Heart",  "Puzzle_Hexagon",  "Puzzle_Oval",
                                        "Puzzle_Rectangle", "Puzzle_Square", "Puzzle_Star"};
    std::set<std::string> seen;
    for (int i = 0; i < 150; ++i) {
        if (engine().active_scene() != "InitialisingScene") game().start("InitialisingScene");
        std::string err;
        ASSERT_TRUE(game().call("MenuController.LoadPuzzleScene", &err)) << err;
        std::string picked = scene_after_one_frame();
        ASSERT_EQ(nine.count(picked), 1u) << "picked '" << picked << "'";
        seen.insert(picked);
    }
    EXPECT_EQ(seen, nine);
}

TEST_F(MenuTest, OpeningTriviaStartsItAtZeroRightAway) {
    TrivaObject::TrivaIndex = 3;
    first<MenuController>()->LoadTrivingScene();
    // Still in the menu's frame: the load is only requested, the counter already reset.
    EXPECT_TRUE(engine().load_pending());
    EXPECT_EQ(engine().active_scene(), "InitialisingScene");
    EXPECT_EQ(TrivaObject::TrivaIndex, 0);
}

TEST_F(MenuTest, BackToTheMenuCountsClicksAndReloads) {
    game().clear_events();
    first<MenuController>()->LoadCatagoryScene();
    EXPECT_EQ(Config::AdShowIndex, 1);
    EXPECT_EQ(clip_count("ClickSound"), 1);
    EXPECT_EQ(game().events_of("ad").size(), 0u);
    game().run_frames(1);
    EXPECT_EQ(game().events_of("scene").size(), 1u);
    EXPECT_EQ(engine().active_scene(), "InitialisingScene");
}

TEST_F(MenuTest, CloseAppClicksThenQuits) {
    game().clear_events();
    first<MenuController>()->CloseApp();
    EXPECT_EQ(clip_count("ClickSound"), 1);
    EXPECT_TRUE(engine().quit_requested());
}

TEST_F(MenuTest, SubmitReviewClicksThenOpensTheStorePage) {
    game().clear_events();
    first<MenuController>()->SubmitReview();
    EXPECT_EQ(clip_count("ClickSound"), 1);
    auto urls = game().events_of("url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].value("url", ""), SHAPEPLAY_STORE_URL);
}

TEST_F(MenuTest, ReviewPanelGrowsInEveryTimeItOpens) {
    MenuScene* menu = first<MenuScene>();
    ASSERT_NE(menu, nullptr);
    sp::ObjectRef panel = menu->RateusCanvas;
    ASSERT_FALSE(panel->active_self()) << "hidden until asked for";

    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        game().clear_events();
        menu->EnableRateus();
        EXPECT_EQ(clip_count("ClickSound"), 1);
        EXPECT_TRUE(panel->active_self());
        game().run_frames(1);
        EXPECT_LT(scale_x(panel), 0.1f);
        game().run_seconds(0.4);
        EXPECT_LT(scale_x(panel), 1.0f);
        game().run_seconds(0.1);
        EXPECT_FLOAT_EQ(scale_x(panel), 1.0f);

        menu->DisableRateus();
        EXPECT_EQ(clip_count("ClickSound"), 2);
        EXPECT_FALSE(panel->active_self());
        game().run_seconds(0.3);
    }
}

TEST_F(MenuTest, ReviewPanelClosedHalfwayStillOpensFullSize) {
    MenuScene* menu = first<MenuScene>();
    ASSERT_NE(menu, nullptr);
    sp::ObjectRef panel = menu->RateusCanvas;
    menu->EnableRateus();
    game().run_seconds(0.1);
    menu->DisableRateus();
    menu->EnableRateus();
    game().run_seconds(0.5);
    EXPECT_FLOAT_EQ(scale_x(panel), 1.0f);
}

TEST_F(MenuTest, LeavingTheGameNeedsAGrownUpsHold) {
    game().run_seconds(1.6);  // the quit button has come in
    sp::ObjectRef quit = obj("QuitButton");
    ASSERT_TRUE(quit->active_self());

    // A toddler's tap does nothing.
    game().clear_events();
    ASSERT_TRUE(game().tap(quit));
    game().run_frames(3);
    EXPECT_FALSE(engine().quit_requested());
    EXPECT_EQ(clip_count("ClickSound"), 0);

    // Let go too early: still nothing.
    ASSERT_TRUE(game().down(quit));
    game().run_seconds(1.5);
    game().up();
    game().run_frames(2);
    EXPECT_FALSE(engine().quit_requested());

    // Two seconds' hold: quit.
    ASSERT_TRUE(game().down(quit));
    game().run_seconds(2.05);
    game().up();
    game().run_frames(1);
    EXPECT_EQ(clip_count("ClickSound"), 1);
    EXPECT_TRUE(engine().quit_requested());
}

TEST_F(MenuTest, TheStorePageNeedsAGrownUpsHoldToo) {
    game().run_seconds(1.6);
    ASSERT_TRUE(game().tap(obj("RateButton")));
    game().run_seconds(0.6);
    sp::ObjectRef yes = obj("YesButton");
    ASSERT_TRUE(yes->active_in_hierarchy());

    ASSERT_TRUE(game().tap(yes));
    game().run_frames(3);
    EXPECT_TRUE(game().events_of("url").empty());

    ASSERT_TRUE(game().down(yes));
    game().run_seconds(2.05);
    game().up();
    game().run_frames(1);
    EXPECT_EQ(game().events_of("url").size(), 1u);

    // The close button is an ordinary tap.
    ASSERT_TRUE(game().tap(obj("CloseButton")));
    game().run_frames(3);
    EXPECT_FALSE(first<MenuScene>()->RateusCanvas->active_self());
}

TEST_F(MenuTest, AMissingSceneIsOneWarningAndNothingChanges) {
    game().run_seconds(0.5);
    std::size_t objects = engine().object_count();
    game().clear_events();
    sp::load_scene("Puzzle_Nowhere");
    game().run_frames(1);
    EXPECT_EQ(engine().active_scene(), "InitialisingScene");
    EXPECT_EQ(game().events_of("warning").size(), 1u);
    EXPECT_TRUE(game().events_of("scene").empty());
    EXPECT_EQ(engine().object_count(), objects);
    game().run_seconds(3);  // the menu goes on as before
    EXPECT_TRUE(obj("InitialisingScript.playbtn")->active_self());
}
