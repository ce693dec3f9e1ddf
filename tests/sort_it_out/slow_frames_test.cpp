// A slow phone: the window's clock follows real time down to 10 frames a second, so
// the game must play the same at 0.1 s steps. Drags then move in long jumps between
// physics steps (Box2D does not sweep them); a picture that comes to rest on its shape
// must still count, and one that jumped over a wrong shape on its way must not.
#include "sort_it_out_game.h"

namespace {

class SlowFrames : public SortItOutTest {
protected:
    sp::headless::Options options() const override {
        sp::headless::Options o = SortItOutTest::options();
        o.fps = 10;
        return o;
    }
};

TEST_F(SlowFrames, TheLevelPopsInAndADragOntoItsShapeCountsAtTenFramesASecond) {
    run_to_play();
    sp::ObjectRef p = first_on_tray(1);
    ASSERT_TRUE(p) << "the pop-in ends on time at 0.1 s steps";
    ASSERT_TRUE(game().drag(p, shape(1), 0.3));  // three jumps, the last onto the shape
    finish_input();
    EXPECT_EQ(Controller_SortItOut::matchindex, 1);
    game().run_seconds(0.3);
    EXPECT_NEAR(p->local_position().x, 3.0f, 1e-3) << "its 0.2 s tween ends in its slot";
}

TEST_F(SlowFrames, AJumpAcrossAWrongShapeIsNoDropOnIt) {
    run_to_play();
    sp::ObjectRef p = first_on_tray(3);
    ASSERT_TRUE(p);
    const sp::Vec3 home = p->local_position();
    // Over row 1's shape for one frame on the way, then let go on empty ground.
    ASSERT_TRUE(game().down(p));
    game().move_to(screen_of(shape(1)->position()));
    game().move_to(screen_of(obj("Board")->local_to_world({12, 4.7f, 0})));
    game().move_to(screen_of(obj("Board")->local_to_world({12, 4.7f, 0})));
    game().up();
    finish_input();
    EXPECT_EQ(Controller_SortItOut::matchindex, 0);
    EXPECT_EQ(count_of_clips_in(MatchObj::EncrougeClips), 0) << "let go on empty ground, not on the shape it passed";
    game().run_seconds(0.7);
    EXPECT_NEAR(distance(p->local_position(), home), 0, 1e-3);
}

}  // namespace
