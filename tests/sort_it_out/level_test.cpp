// The level controller: random shapes and pictures, the fly-in and pop-in, the next-level
// button and the advert counting of level starts and presses.
#include <set>

#include "sort_it_out_game.h"

namespace {

// Plays the SortItOut scene through the real engine and checks a level from its random layout
// through the fly-in and pop-in to the next-level press. Timing, sounds, scene loads and adverts
// are read back from the game's event log, so a test that counts them from a given moment clears
// the log first. Config::AdShowIndex is static and outlives a scene load, which lets a test follow
// it from one level to the next. A load is only requested by a press or by load_scene; the frame
// run afterwards applies it.
class SortItOutLevel : public SortItOutTest {
protected:
    // Times (from the scene load) at which the clip started.
    std::vector<double> clip_times(const std::string& name) {
        // Stays at -1 until a SortItOut load turns up, so earlier clips are skipped. A later load
        // moves the origin and empties the list, leaving only the latest level's times: a load at
        // 10.0 and a clip at 11.1 give 1.1.
        double loaded = -1;
        std::vector<double> out;
        for (const auto& e : game().events()) {
            if (e["event"] == "scene" && e["name"] == "SortItOut") { loaded = e["t"].get<double>(); out.clear(); }
            if (e["event"] == "clip" && e["name"] == name && loaded >= 0) out.push_back(e["t"].get<double>() - loaded);
        }
        return out;
    }
    void reload() {
        engine().load_scene("SortItOut");
        game().run_frames(1);
    }
    // Counts requests, not adverts seen: one made while no advert is ready is logged too, with
    // shown set to false.
    int ads_requested() { return static_cast<int>(game().events_of("ad").size()); }
};

TEST_F(SortItOutLevel, EveryLevelShowsThreeDistinctShapesWithTheFirstThreePicturesOfEach) {
    std::set<std::string> seen;
    for (int level = 0; level < 12; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::set<std::string> shapes;
        for (int row = 1; row <= 3; ++row) {
            const std::string name = sprite_of(shape(row));
            shapes.insert(name);
            seen.insert(name);
            // The catalogue index is found by sprite name and then picks the row of ObjectSprites
            // to compare with. The assertion after the search stops a name that was not found from
            // being used as index -1.
            int k = -1;
            for (int i = 0; i < Controller_SortItOut::ShapeSprites.count(); ++i)
                if (Controller_SortItOut::ShapeSprites[i].name() == name) k = i;
            ASSERT_GE(k, 0) << name << " is not a catalogue shape";
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(sprite_of(picture(row, j)), Controller_SortItOut::ObjectSprites[k][j].name())
                    << "row " << row << " picture " << j;
        }
        // The set drops repeats, so a size of 3 means the three rows differ.
        EXPECT_EQ(shapes.size(), 3u);
        reload();
    }
    // Twelve levels show 36 shapes. At least seven different names are asked for, not all ten,
    // since random draws may miss some.
    EXPECT_GT(seen.size(), 6u) << "levels draw from all ten shapes";
}

TEST_F(SortItOutLevel, ShapesFlyInOneAfterAnotherAndTakeTouchesOnlyAfterwards) {
    EXPECT_TRUE(shape(1)->active_self());
    EXPECT_FALSE(shape(2)->active_self());
    EXPECT_FALSE(shape(3)->active_self());
    for (sp::ObjectRef p : all_pictures()) EXPECT_FALSE(p->active_self());

    // Stops just short of the end of the fly-in: the three whooshes have started, at about 0, 1.1
    // and 2.2 s, but no shape takes touches yet.
    game().run_seconds(kFlyInEnd - 0.05);
    const std::vector<double> whooshes = clip_times("Ui_22");
    ASSERT_EQ(whooshes.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(whooshes[static_cast<std::size_t>(i)], 1.1 * i, 0.02);
    for (int row = 1; row <= 3; ++row) EXPECT_FALSE(collider(shape(row)).enabled()) << "row " << row;
    for (sp::ObjectRef p : all_pictures()) EXPECT_FALSE(p->active_self());

    game().run_seconds(0.4);
    const float final_y[] = {6.1f, 3.3f, 0.55f};
    for (int row = 1; row <= 3; ++row) {
        EXPECT_TRUE(collider(shape(row)).enabled()) << "row " << row;
        EXPECT_NEAR(distance(shape(row)->local_position(), {0, final_y[row - 1], 0}), 0, 1e-3);
    }
}

TEST_F(SortItOutLevel, OnlyTheFiveTrayPicturesClickAsTheyPopIn) {
    // Copied before play starts, because the controller's own list shrinks from nine to four as
    // the tray fills and the original order is needed for the comparisons below.
    const std::vector<sp::ObjectRef> order(obj("Controller")->get_component<Controller_SortItOut>()->MatchObjects.begin(),
                                           obj("Controller")->get_component<Controller_SortItOut>()->MatchObjects.end());
    ASSERT_EQ(order.size(), 9u);
    run_to_play();
    const std::vector<double> clicks = clip_times("click");
    ASSERT_EQ(clicks.size(), 5u);
    // The clicks follow the pop-in order 0.2 s apart, so the fifth is due 0.8 s after the fly-in
    // ends.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(clicks[static_cast<std::size_t>(i)], kFlyInEnd + 0.2 * i, 0.02);
    for (sp::ObjectRef p : order) EXPECT_TRUE(p->active_self());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(waiting(order[i])) << "tray place " << i;

    // The other four wait off the tray, and both holders name exactly them.
    const auto& controller = *obj("Controller")->get_component<Controller_SortItOut>().operator->();
    ASSERT_EQ(controller.MatchObjects.count(), 4);
    ASSERT_EQ(MatchObj::RemainObjects.count(), 4);
    for (std::size_t i = 0; i < 4; ++i) {
        // Tray pictures are places 0 to 4 of the original order, so entry 0 of the shortened list
        // is place 5 and entry 3 is place 8.
        EXPECT_EQ(controller.MatchObjects[i], order[i + 5]);
        EXPECT_EQ(MatchObj::RemainObjects[i], order[i + 5]);
        EXPECT_TRUE(waiting(order[i + 5]));
    }
}

TEST_F(SortItOutLevel, LevelStartsCountTowardsAnAdvertByTheEvenRule) {
    // The set-up's level start has counted once already.
    EXPECT_EQ(Config::AdShowIndex, 1);
    // The counter goes from 1 to 2 here without a request. The start after it finds 2, requests an
    // advert and puts the counter back to 0.
    reload();
    EXPECT_EQ(Config::AdShowIndex, 2);
    EXPECT_EQ(ads_requested(), 0);
    game().set_ads_ready(true);
    reload();
    EXPECT_EQ(Config::AdShowIndex, 0);
    ASSERT_EQ(ads_requested(), 1);
    EXPECT_EQ(game().events_of("ad")[0]["shown"], true);
    // Not ready: skipped, and the counter starts again all the same.
    game().set_ads_ready(false);
    reload();
    reload();
    EXPECT_EQ(Config::AdShowIndex, 2);
    reload();
    EXPECT_EQ(Config::AdShowIndex, 0);
    ASSERT_EQ(ads_requested(), 2);
    EXPECT_EQ(game().events_of("ad")[1]["shown"], false);
}

TEST_F(SortItOutLevel, ANextLevelPressCountsOnceForThePressAndOnceForTheNewLevel) {
    // The after_press and ads_at_press values are read before the frame that applies the load, the
    // other two after it. As the log is not cleared in between, ads_total includes a request made
    // by the press: from 3 the press requests one and leaves 0, then the new level counts to 1 and
    // the total stays 1.
    struct Case { const char* what; int counter; int after_press; int ads_at_press; int after_start; int ads_total; };
    game().run_seconds(kPopInEnd);
    const Case cases[] = {
        {"from 1 the press raises it to 2 and the new level shows an advert", 1, 2, 0, 0, 1},
        {"from 3 the press shows an advert and the new level counts 1", 3, 0, 1, 1, 1},
        {"from 0 neither shows one", 0, 1, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game().clear_events();
        // Set afresh so that a case does not depend on where the previous one left the counter.
        // Only the first case presses after the pop-in; the later ones press one frame into the
        // level just loaded.
        Config::AdShowIndex = c.counter;
        ASSERT_TRUE(game().call("Controller_SortItOut.LoadNextLevel"));
        EXPECT_EQ(Config::AdShowIndex, c.after_press);
        EXPECT_EQ(ads_requested(), c.ads_at_press);
        EXPECT_EQ(clip_count("click"), 1);
        game().run_frames(1);
        EXPECT_EQ(scene_loads("SortItOut"), 1);
        EXPECT_EQ(Config::AdShowIndex, c.after_start);
        EXPECT_EQ(ads_requested(), c.ads_total);
    }
}

TEST_F(SortItOutLevel, TheNextLevelButtonClicksAndReloads) {
    game().run_seconds(kPopInEnd);
    game().clear_events();
    ASSERT_TRUE(game().tap(obj("NextLevelButton")));
    // The tap's touch is played out over frames, so it has to finish before the click and the load
    // can be counted.
    finish_input();
    game().run_frames(1);
    EXPECT_EQ(clip_count("click"), 1);
    EXPECT_EQ(scene_loads("SortItOut"), 1);
    // 1 from the first level, 2 after the press: the new level's start shows an advert.
    EXPECT_EQ(Config::AdShowIndex, 0);
    EXPECT_EQ(game().events_of("ad").size(), 1u);
}

TEST_F(SortItOutLevel, ANextLevelPressDuringTheFlyInStartsANewLevelFromTheBeginning) {
    // At 1.5 s the second shape is in flight (it starts at 1.1) and the third, due at 2.2, is not.
    game().run_seconds(1.5);
    ASSERT_TRUE(shape(2)->active_self());
    ASSERT_TRUE(game().call("Controller_SortItOut.LoadNextLevel"));
    game().run_frames(1);
    // The log was not cleared, so the set-up's load counts as the first of the two.
    EXPECT_EQ(scene_loads("SortItOut"), 2);
    EXPECT_TRUE(shape(1)->active_self());
    EXPECT_FALSE(shape(2)->active_self());
    for (sp::ObjectRef p : all_pictures()) EXPECT_FALSE(p->active_self());
    // Whooshes of the abandoned level are dropped by clip_times, leaving the new level's first
    // one.
    EXPECT_EQ(clip_times("Ui_22").size(), 1u);
}

TEST_F(SortItOutLevel, TwentyQuickPressesOnNextLevelLoadOneLevel) {
    game().run_seconds(kPopInEnd);
    game().clear_events();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(game().tap(obj("NextLevelButton")));  // 40 frames, 0.67 s
    finish_input();
    game().run_frames(1);
    EXPECT_EQ(scene_loads("SortItOut"), 1);
    EXPECT_EQ(clip_count("click"), 1) << "the presses that did nothing say nothing";
    // With one press and one level start counted, at most one request can come of it; presses that
    // went on counting after the first could bring more.
    EXPECT_LE(ads_requested(), 1);
}

}  // namespace
