// The learn-shapes start-up sequence and the taps on the pictures and the shape.
#include "learn_shapes_game.h"

namespace {

TEST_F(LearnShapesTest, StartUpSpeaksAtOnceThenLabelThenPicturesThenButtons) {
    // The name is spoken in the very step that opens the scene.
    auto clips = game().events_of("clip");
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips[0]["name"], "circle");
    EXPECT_EQ(clips[0]["frame"].get<std::uint64_t>(), engine().frame());

    // The shape slides in from the right and rests after a second.
    game().run_frames(1);
    EXPECT_GT(shape()->local_position().x, 1000);
    run_until(1.05);
    EXPECT_TRUE(near(shape()->local_position(), {0, 110, 0}, 0.01f));

    run_until(1.45);
    EXPECT_EQ(obj("LearnShapes_Controller.Shapetext")->local_scale().x, 0);
    EXPECT_FALSE(picture(0)->active_self());

    run_until(1.55);
    EXPECT_EQ(label_text(), "Circle");
    EXPECT_GE(sp::tween::count(shape()), 1) << "the shape shakes when the label comes";

    run_until(2.05);
    EXPECT_TRUE(near(obj("LearnShapes_Controller.Shapetext")->local_scale(), {1, 1, 1}, 0.01f));

    run_until(2.25);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(picture(i)->active_self());
        EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 2));
        EXPECT_TRUE(near(picture(i)->local_scale(), {1, 1, 1}, 0.001f));
    }

    run_until(2.45);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(obj("LearnShapes_Controller.Allbtns[" + std::to_string(i) + "]")->active_self());
    run_until(2.75);
    for (int i = 0; i < 3; ++i) {
        sp::ObjectRef b = obj("LearnShapes_Controller.Allbtns[" + std::to_string(i) + "]");
        EXPECT_TRUE(b->active_self());
        EXPECT_TRUE(near(b->local_scale(), {1, 1, 1}, 0.001f));
        EXPECT_TRUE(b->get_component<sp::Button>()->enabled());
    }
    EXPECT_EQ(field_int("TargetIndex"), 2);
}

// The buttons appear in a call by name, after the frame's tweens: the frame that shows
// them must draw them at no size, growing from there, never at full size first.
TEST_F(LearnShapesTest, TheButtonsGrowInFromNothingWithNoFullSizeFrameFirst) {
    auto button = [&](int i) { return obj("LearnShapes_Controller.Allbtns[" + std::to_string(i) + "]"); };
    run_until(2.45);
    for (int f = 0; f < 30 && !button(0)->active_self(); ++f) game().run_frames(1);
    ASSERT_TRUE(button(0)->active_self());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(button(i)->local_scale().x, 0) << "button " << i << " as first drawn";
    game().run_frames(1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(button(i)->local_scale().x, 1.0f / 12, 1e-3) << "button " << i;
}

TEST_F(LearnShapesTest, OneHiddenPictureComesBackToItsOwnMarkerWithASparkle) {
    run_until(2.8);
    tap(picture(0));
    EXPECT_EQ(last_clip(), "hideSound");
    EXPECT_EQ(field_int("TargetIndex"), 1);
    EXPECT_EQ(temp_count(), 1);

    run_for(0.6);
    EXPECT_TRUE(near(picture(0)->position(), hiding_point()->position(), 0.01f));
    EXPECT_EQ(picture(0)->local_scale().x, 0);
    EXPECT_TRUE(picture(0)->active_self()) << "a hidden picture stays active at zero size";

    int before = sparkles();
    game().clear_events();
    tap(shape());
    EXPECT_EQ(game().clips(), std::vector<std::string>{"circle"});
    EXPECT_EQ(sparkles(), before + 1);
    EXPECT_EQ(field_int("TargetIndex"), 2);
    EXPECT_EQ(temp_count(), 0);

    run_for(0.6);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
        EXPECT_TRUE(near(picture(i)->local_scale(), {1, 1, 1}, 0.001f));
    }
}

TEST_F(LearnShapesTest, BothHiddenComeBackAfterTheSparkleOneFrameApart) {
    run_until(2.8);
    tap(picture(0));
    tap(picture(1));
    run_for(0.6);
    EXPECT_EQ(field_int("TargetIndex"), 0);

    int before = sparkles();
    tap(shape());
    const double tapped = sp::game_time();
    EXPECT_EQ(sparkles(), before + 1) << "the sparkle comes first";
    EXPECT_EQ(field_int("TargetIndex"), 2);
    EXPECT_EQ(temp_count(), 0);

    std::uint64_t out_frame[2] = {0, 0};
    double out_time[2] = {0, 0};
    for (int f = 0; f < 60 && (!out_frame[0] || !out_frame[1]); ++f) {
        game().run_frames(1);
        for (int i = 0; i < 2; ++i)
            if (!out_frame[i] && picture(i)->local_scale().x > 0) {
                out_frame[i] = engine().frame();
                out_time[i] = sp::game_time();
            }
    }
    ASSERT_TRUE(out_frame[0] && out_frame[1]);
    EXPECT_EQ(out_frame[1], out_frame[0] + 1);
    EXPECT_NEAR(out_time[0] - tapped, 0.2, 2.5 * game().frame_duration());

    run_for(1);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
}

TEST_F(LearnShapesTest, ShapeTapWithNothingHiddenShakesOnceAndLeavesThePictures) {
    run_until(2.8);
    int before = sparkles();
    game().clear_events();
    tap(shape());
    EXPECT_EQ(game().clips(), std::vector<std::string>{"circle"});
    EXPECT_EQ(sp::tween::count(shape()), 1) << "the second identical shake is dropped";
    EXPECT_EQ(sparkles(), before + 1);
    run_for(1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
        EXPECT_TRUE(near(picture(i)->local_scale(), {1, 1, 1}, 0.001f));
    }
    EXPECT_EQ(field_int("TargetIndex"), 2);
}

TEST_F(LearnShapesTest, PictureTappedTwiceBeforeShrinkingCountsTwiceAndAllComeBack) {
    run_until(2.8);
    // Two quick taps land before the picture has shrunk away from under the finger.
    sp::Ref<sp::Button> button = picture(0)->get_component<sp::Button>();
    button->click();
    button->click();
    EXPECT_EQ(field_int("TargetIndex"), 0);
    EXPECT_EQ(temp_count(), 2);
    run_for(0.6);

    tap(shape());
    EXPECT_EQ(field_int("TargetIndex"), 2);
    EXPECT_EQ(temp_count(), 0);
    run_for(1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
        EXPECT_TRUE(near(picture(i)->local_scale(), {1, 1, 1}, 0.001f));
    }
}

TEST_F(LearnShapesTest, ShapeTapDuringTheIntroductionAddsAnExtraFlyOut) {
    run_until(0.5);
    int before = sparkles();
    tap(shape());
    EXPECT_EQ(sparkles(), before + 1);
    run_until(3);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(near(picture(i)->position(), marker(i)->position(), 0.01f));
    EXPECT_EQ(label_text(), "Circle");
}

}  // namespace

// Every tap on the shape makes a sparkle copy; a child who keeps tapping must not fill
// the scene with spent ones.
TEST_F(LearnShapesTest, SpentSparklesLeaveTheScene) {
    run_until(3.0);
    auto live_objects = [&] {
        int n = 0;
        engine().for_each_object([&](sp::GameObject& g) { n += !g.pending_destroy(); });
        return n;
    };
    const int at_rest = live_objects();
    for (int i = 0; i < 60; ++i) {
        tap(shape());
        run_for(0.55);  // the shape takes taps again after its shake
    }
    EXPECT_GE(sparkles(), 1) << "the last tap still sparkles";
    run_for(1.5);
    EXPECT_EQ(sparkles(), 0);
    EXPECT_EQ(live_objects(), at_rest);
    EXPECT_TRUE(obj("LearnShapes_Controller.ShowerPrefab").alive()) << "the template stays";
}
