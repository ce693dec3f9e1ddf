// The tappable shape pictures of the sort-it-out rows.
#include "sort_it_out_game.h"

namespace {

class SortItOutShapeTap : public SortItOutTest {
protected:
    void SetUp() override {
        SortItOutTest::SetUp();
        game().run_seconds(kFlyInEnd + 0.2);  // the shapes have arrived and take touches
        game().clear_events();
    }
    void tap(sp::ObjectRef o) {
        ASSERT_TRUE(game().tap(o));
        finish_input();
    }
};

TEST_F(SortItOutShapeTap, ATapSaysTheNameWobblesAndLocksForHalfASecond) {
    sp::ObjectRef s = shape(2);
    const sp::Vec3 rest = s->local_position();
    const sp::Vec3 rest_scale = s->local_scale();
    tap(s);
    EXPECT_EQ(clip_count(sprite_of(s)), 1);
    EXPECT_FALSE(collider(s).enabled());
    game().run_frames(2);
    EXPECT_EQ(sp::tween::count(s), 2) << "shaking in scale and in place";

    tap(s);  // within the half second: nothing
    EXPECT_EQ(clip_count(sprite_of(s)), 1);

    game().run_seconds(0.5);
    EXPECT_TRUE(collider(s).enabled());
    EXPECT_EQ(sp::tween::count(s), 0);
    EXPECT_EQ(s->local_position(), rest);
    EXPECT_EQ(s->local_scale(), rest_scale);

    tap(s);
    EXPECT_EQ(clip_count(sprite_of(s)), 2);
}

TEST_F(SortItOutShapeTap, TheColliderIsOnAfterTheLockWhateverHappenedMeanwhile) {
    sp::ObjectRef s = shape(1);
    tap(s);
    collider(s).set_enabled(true);
    collider(s).set_enabled(false);
    game().run_seconds(0.5);
    EXPECT_TRUE(collider(s).enabled());
}

TEST_F(SortItOutShapeTap, ASpriteWithoutAClipWobblesSilently) {
    sp::ObjectRef s = shape(3);
    s->get_component<sp::SpriteRenderer>()->sprite = engine().assets().sprite("objects/ball");
    tap(s);
    game().run_frames(1);
    for (const std::string& c : game().clips()) EXPECT_EQ(c, "click") << "only the pop-in sounds";
    EXPECT_GT(sp::tween::count(s), 0);
}

}  // namespace
