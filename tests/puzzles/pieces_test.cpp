// Puzzle pieces: the scatter, snapping onto their own targets, springing back, and
// the locks that keep a piece loose while it moves or returns.
#include <cmath>

#include "platform/tween/tween.h"
#include "puzzles/puzzle_fixture.h"

namespace {

class PiecesTest : public PuzzleFixture {};

void ExpectNear(sp::Vec3 a, sp::Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST_F(PiecesTest, ScatterAtOneSecondAndCollidersAtTwo) {
    open("Puzzle_Heart");
    const double start = now();
    // Authored over their own targets, colliders off, so nothing snaps before the scatter.
    for (int n = 1; n <= 4; ++n) {
        ExpectNear(piece(n)->position(), target(n)->position());
        EXPECT_FALSE(collider_on(piece(n)));
    }
    game().clear_events();
    const double scatter = run_until([&] { return sp::tween::count(piece(1)) > 0; }, 2);
    EXPECT_NEAR(scatter - start, 1.0, 1.5 * kFrame);
    EXPECT_GE(clip_count("Drag"), 1);
    game().run_seconds(0.55);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(sp::tween::count(piece(n)), 0);
        ExpectNear(piece(n)->position(), part(n)->Disorder->position());
        ExpectNear(part(n)->InitialPos, part(n)->Disorder->position());
        EXPECT_FALSE(collider_on(piece(n))) << "piece" << n;
    }
    const double enabled = run_until([&] { return collider_on(piece(4)); }, 1);
    EXPECT_NEAR(enabled - start, 2.0, 1.5 * kFrame);
    EXPECT_EQ(Config::ObjectCount, 0);
    // The collider was fitted to the sprite at the start step.
    EXPECT_EQ(part(1)->InitialColliderSize, part(1)->spriteRender->sprite.size());
}

TEST_F(PiecesTest, DragOntoOwnTargetSnapsAndCountsOnce) {
    open_ready("Puzzle_Circle");
    game().clear_events();
    ASSERT_TRUE(game().drag(piece(2), target(2), 0.5));
    // Part-way there the finger still carries the piece, shifted by the pick-up offset.
    game().run_frames(10);
    EXPECT_TRUE(part(2)->IsDragable);
    EXPECT_EQ(piece(2)->get_component<sp::BoxCollider2D>()->size(), (sp::Vec2{0.1f, 0.1f}));
    game().run_frames(static_cast<int>(game().scheduled_input_frames()));

    EXPECT_EQ(Config::ObjectCount, 1);
    EXPECT_EQ(log_count("1"), 1);
    EXPECT_EQ(clip_count("puzzle_match"), 1);
    EXPECT_FALSE(part(2)->IsDragable);
    ExpectNear(piece(2)->position(), target(2)->position());
    EXPECT_EQ(part(2)->spriteRender->sorting_order, 2);
    EXPECT_FALSE(target(2)->active_self());
    // The release after the snap plays no encouragement and sends nothing home.
    EXPECT_FALSE(played_any_of("encourage/"));
    EXPECT_EQ(sp::tween::count(piece(2)), 0);
    // A sparkle was copied onto the piece.
    int sparks = 0;
    for (sp::ObjectRef s : engine().find_all("Spark"))
        if (sp::distance(s->position(), piece(2)->position()) < 1e-3f) ++sparks;
    EXPECT_EQ(sparks, 1);

    // A snapped piece ignores touches for good.
    const sp::Vec3 at = piece(2)->position();
    drag_piece(2, part(2)->Disorder);
    ExpectNear(piece(2)->position(), at);
    EXPECT_EQ(Config::ObjectCount, 1);
    EXPECT_EQ(clip_count("puzzle_match"), 1);
}

struct MissCase {
    const char* what;
    int piece;
    int over_target;  // 0: a tap where the piece lies
};

class MissTest : public PuzzleFixture, public ::testing::WithParamInterface<MissCase> {};

TEST_P(MissTest, SpringsBackWithEncouragementAndLocksForAMoment) {
    const MissCase c = GetParam();
    open_ready("Puzzle_Star");
    game().clear_events();
    const sp::Vec3 home = part(c.piece)->InitialPos;
    if (c.over_target) {
        ASSERT_TRUE(game().drag(piece(c.piece), target(c.over_target), 0.5));
    } else {
        ASSERT_TRUE(game().tap(piece(c.piece)));
    }
    game().run_frames(static_cast<int>(game().scheduled_input_frames()));
    const double released = now();

    EXPECT_EQ(Config::ObjectCount, 0);
    EXPECT_TRUE(part(c.piece)->IsDragable);
    EXPECT_TRUE(played_any_of("encourage/")) << c.what;
    EXPECT_EQ(clip_count("puzzle_match"), 0);
    if (c.over_target) {
        EXPECT_TRUE(target(c.over_target)->active_self());
    }
    EXPECT_FALSE(collider_on(piece(c.piece)));
    EXPECT_EQ(piece(c.piece)->get_component<sp::BoxCollider2D>()->size(), part(c.piece)->InitialColliderSize);

    const double unlocked = run_until([&] { return collider_on(piece(c.piece)); }, 1);
    EXPECT_NEAR(unlocked - released, 0.6, 1.5 * kFrame) << c.what;
    ExpectNear(piece(c.piece)->position(), home);
    EXPECT_EQ(sp::tween::count(piece(c.piece)), 0);
}

INSTANTIATE_TEST_SUITE_P(Misses, MissTest, ::testing::Values(
    MissCase{"dragged across another piece's target", 1, 2},
    MissCase{"dragged onto the far target", 3, 2},
    MissCase{"tapped where it waits", 4, 0}));

TEST_F(PiecesTest, ReturningPieceCannotBeCaughtOnItsWay) {
    open_ready("Puzzle_Oval");
    drag_piece(1, target(3));
    // While it flies home its collider is off, so a touch finds nothing to hold.
    ASSERT_TRUE(game().down(piece(1)));
    game().run_frames(3);
    game().up();
    game().run_frames(2);
    EXPECT_TRUE(part(1)->IsDragable);
    EXPECT_EQ(Config::ObjectCount, 0);
    EXPECT_NE(engine().find("piece1").get(), nullptr);
}

struct MoveCase {
    const char* what;
    bool by_tween;
    int snaps;
};

class MoveOverTargetTest : public PuzzleFixture, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveOverTargetTest, OnlyAPieceAtRestSnaps) {
    const MoveCase c = GetParam();
    open_ready("Puzzle_Square");
    const sp::Vec3 onto = target(2)->position();
    if (c.by_tween) {
        sp::tween::move_to(piece(2), onto, {.time = 0.8f, .ease = sp::Ease::linear});
    } else {
        piece(2)->set_position(onto);
    }
    game().run_seconds(1.0);
    ExpectNear(piece(2)->position(), onto);
    EXPECT_EQ(Config::ObjectCount, c.snaps) << c.what;
    EXPECT_EQ(part(2)->IsDragable, c.snaps == 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveOverTargetTest, ::testing::Values(
    MoveCase{"carried over its target by a tween", true, 0},
    MoveCase{"put down on its target at rest", false, 1}));

TEST_F(PiecesTest, TweenedPieceStillSnapsWhenDraggedLater) {
    open_ready("Puzzle_Square");
    sp::tween::move_to(piece(2), target(2)->position(), {.time = 0.5f});
    game().run_seconds(0.7);
    ASSERT_EQ(Config::ObjectCount, 0);
    // Picked up and moved out and back in, it meets its target again and snaps.
    ASSERT_TRUE(game().down(piece(2)));
    game().move_to(game().screen_point_of(obj("piece1_T")).value());
    game().run_frames(8);
    game().move_to(game().screen_point_of(target(2)).value());
    game().run_frames(8);
    game().up();
    game().run_frames(2);
    EXPECT_EQ(Config::ObjectCount, 1);
    EXPECT_FALSE(part(2)->IsDragable);
}

}  // namespace

// A touch the system takes away mid-drag: the piece springs home in silence.
TEST_F(PiecesTest, ACancelledDragSpringsHomeWithoutAWord) {
    open_ready("Puzzle_Star");
    game().clear_events();
    const sp::Vec3 home = part(1)->InitialPos;
    ASSERT_TRUE(game().down(piece(1)));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(game().move(target(3)));
    game().cancel();
    game().run_frames(static_cast<int>(game().scheduled_input_frames()));
    EXPECT_EQ(Config::ObjectCount, 0);
    EXPECT_FALSE(played_any_of("encourage/"));
    EXPECT_FALSE(collider_on(piece(1))) << "off while it flies home, as after a miss";
    game().run_seconds(0.7);
    ExpectNear(piece(1)->position(), home);
    EXPECT_TRUE(collider_on(piece(1)));
    EXPECT_TRUE(part(1)->IsDragable);
}

// At 10 frames a second (a slow phone) a piece jumps onto its target in the last step
// of its drag and still snaps, and its scatter and return tweens end where they should.
class SlowPieces : public PuzzleFixture {
protected:
    sp::headless::Options options() const override {
        sp::headless::Options o = PuzzleFixture::options();
        o.fps = 10;
        return o;
    }
};

TEST_F(SlowPieces, SnapsAndSpringsBackAtTenFramesASecond) {
    open_ready("Puzzle_Heart");
    for (int n = 1; n <= 4; ++n) ExpectNear(piece(n)->position(), part(n)->Disorder->position());
    drag_piece(2, target(4), 0.3);
    game().run_seconds(0.7);
    ExpectNear(piece(2)->position(), part(2)->InitialPos);
    EXPECT_EQ(Config::ObjectCount, 0);
    drag_piece(1, target(1), 0.3);
    game().run_seconds(0.2);
    EXPECT_EQ(Config::ObjectCount, 1);
    ExpectNear(piece(1)->position(), target(1)->position());
}
