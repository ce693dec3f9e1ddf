// Stepping through the shapes with the next and previous buttons.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "common/Config.h"
#include "learn_shapes_game.h"

namespace {

const char* const kShapes[] = {"circle", "crescent", "diamond", "heart", "hexagon",
                               "oval",   "rectangle", "square", "star", "triangle"};

class LearnShapesBrowsing : public LearnShapesTest {
protected:
    void SetUp() override {
        LearnShapesTest::SetUp();
        Config::AdShowIndex = 0;
        run_until(2.8);  // the introduction is over and the buttons are live
    }
    sp::ObjectRef button(int i) { return obj("LearnShapes_Controller.Allbtns[" + std::to_string(i) + "]"); }
    sp::ObjectRef previous_button() { return obj("PreviousButton"); }
    sp::ObjectRef next_button() { return obj("NextButton"); }
    bool all_buttons_enabled(bool enabled) {
        for (int i = 0; i < 3; ++i)
            if (button(i)->get_component<sp::Button>()->enabled() != enabled) return false;
        return true;
    }
    // The pictures show two different pictures of the current shape.
    void expect_pictures_of_current_shape() {
        const int index = field_int("Shapeindex");
        const auto& pictures = LearnShapes_Controller::ObjectSprites.at(index);
        std::string a = shown_sprite(picture(0)), b = shown_sprite(picture(1));
        EXPECT_NE(a, b);
        int found = 0;
        for (const sp::Sprite& s : pictures) found += s.name() == a || s.name() == b;
        EXPECT_EQ(found, 2) << a << ", " << b << " are not both pictures of shape " << index;
    }
};

TEST_F(LearnShapesBrowsing, WrapsAroundBothWays) {
    struct Case { const char* what; int from; const char* op; int to; };
    const Case cases[] = {
        {"previous from the first", 0, "PreviousButton", 9},
        {"next from the last", 9, "NextButton", 0},
        {"next in the middle", 4, "NextButton", 5},
        {"previous in the middle", 4, "PreviousButton", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(game().set_field("LearnShapes_Controller.Shapeindex", std::to_string(c.from)));
        game().clear_events();
        press_and_finish(c.op);
        EXPECT_EQ(field_int("Shapeindex"), c.to);
        EXPECT_EQ(shown_sprite(shape()), kShapes[c.to]);
        std::vector<std::string> clips = game().clips();
        EXPECT_NE(std::find(clips.begin(), clips.end(), kShapes[c.to]), clips.end());
        std::string label = kShapes[c.to];
        label[0] = static_cast<char>(std::toupper(label[0]));
        EXPECT_EQ(label_text(), label);
        expect_pictures_of_current_shape();
    }
}

TEST_F(LearnShapesBrowsing, TenNextStepsGoRoundTheCircle) {
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
        game().clear_events();
        press_and_finish("NextButton");
        seen.push_back(field_int("Shapeindex"));
        EXPECT_EQ(game().clips().at(1), kShapes[seen.back()]) << "the click, then the new name";
        std::vector<std::string> logs = game().logs();
        EXPECT_NE(std::find(logs.begin(), logs.end(), std::to_string(seen.back())), logs.end());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(shown_sprite(shape()), "circle");
}

TEST_F(LearnShapesBrowsing, StepTimelineKeepsEveryButtonInertUntilTheEnd) {
    tap(next_button());
    const double pressed = sp::game_time();
    EXPECT_EQ(last_clip(), "click");
    EXPECT_TRUE(all_buttons_enabled(false)) << "disabled in the press itself";

    // The shape slides in from the right.
    run_for(0.15);
    EXPECT_GT(shape()->local_position().x, 500);
    EXPECT_FALSE(shape()->get_component<sp::Button>()->enabled());

    // Presses during the step do nothing: the buttons are shrunk and inert.
    run_for(0.85);
    game().clear_events();
    EXPECT_TRUE(game().tap(next_button()));
    EXPECT_TRUE(game().tap(shape()));
    game().run_frames(4);
    EXPECT_TRUE(game().clips().empty());

    while (sp::game_time() - pressed < 1.65) game().run_frames(1);
    EXPECT_TRUE(shape()->get_component<sp::Button>()->enabled());
    EXPECT_EQ(label_text(), "Crescent");

    while (sp::game_time() - pressed < 2.75) game().run_frames(1);
    EXPECT_TRUE(all_buttons_enabled(false));
    while (sp::game_time() - pressed < 2.9) game().run_frames(1);
    EXPECT_TRUE(all_buttons_enabled(true));
    run_for(0.25);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(button(i)->local_scale(), {1, 1, 1}, 0.001f));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
    EXPECT_EQ(field_int("Shapeindex"), 1) << "only the first press stepped";
}

TEST_F(LearnShapesBrowsing, PreviousSlidesInFromTheLeft) {
    tap(previous_button());
    run_for(0.15);
    EXPECT_LT(shape()->local_position().x, -500);
}

TEST_F(LearnShapesBrowsing, EveryStepShowsTwoDifferentPicturesAndAllPicturesTurnUp) {
    std::map<int, std::set<std::string>> shown;
    for (int step = 0; step < 200; ++step) {
        press_and_finish(step % 3 == 0 ? "PreviousButton" : "NextButton");
        SCOPED_TRACE(step);
        expect_pictures_of_current_shape();
        const int index = field_int("Shapeindex");
        shown[index].insert(shown_sprite(picture(0)));
        shown[index].insert(shown_sprite(picture(1)));
        if (HasFailure()) return;
    }
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(kShapes[k]);
        std::set<std::string> all;
        for (const sp::Sprite& s : LearnShapes_Controller::ObjectSprites.at(k)) all.insert(s.name());
        EXPECT_EQ(shown[k], all);
    }
}

TEST_F(LearnShapesBrowsing, EveryPressCountsTowardsAnAdvertAndStillSteps) {
    struct Case { int before; bool advert; int after; };
    const Case cases[] = {{3, true, 0}, {6, true, 0}, {2, false, 3}, {0, false, 1}, {4, false, 5}};
    game().set_ads_ready(true);
    int index = field_int("Shapeindex");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Config::AdShowIndex = c.before;
        game().clear_events();
        press_and_finish("NextButton");
        auto ads = game().events_of("ad");
        ASSERT_EQ(ads.size(), c.advert ? 1u : 0u);
        if (c.advert) {
            EXPECT_TRUE(ads[0]["shown"].get<bool>());
        }
        EXPECT_EQ(Config::AdShowIndex, c.after);
        index = (index + 1) % 10;
        EXPECT_EQ(field_int("Shapeindex"), index) << "the step runs after the advert";
    }
    // From 0 the fourth press shows an advert.
    Config::AdShowIndex = 0;
    game().clear_events();
    for (int i = 0; i < 4; ++i) press_and_finish("PreviousButton");
    EXPECT_EQ(game().events_of("ad").size(), 1u);
    EXPECT_EQ(Config::AdShowIndex, 0);
}

TEST_F(LearnShapesBrowsing, APictureHiddenBeforeTheStepComesOutWithTheNewOnes) {
    tap(picture(0));
    run_for(0.6);
    press_and_finish("NextButton");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
        EXPECT_TRUE(near(picture(i)->local_scale(), {1, 1, 1}, 0.001f));
    }
    // The record of hidden pictures is the shape tap's business, not the step's.
    EXPECT_EQ(field_int("TargetIndex"), 1);
    EXPECT_EQ(temp_count(), 1);

    tap(shape());
    run_for(1);
    EXPECT_EQ(field_int("TargetIndex"), 2);
    EXPECT_EQ(temp_count(), 0);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
}

}  // namespace
