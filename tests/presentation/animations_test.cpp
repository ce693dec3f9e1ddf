// The animation component: what each motion does and what its stop leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/tween/tween.h"
#include "presentation/Animations.h"
#include "support/game_fixture.h"

namespace {

constexpr double kFrame = 1.0 / 60;

// Holds copies of the values, so a pose taken at one moment can be compared with a later one.
struct Pose {
    sp::Vec3 pos, scale;
    float angle;  // signed degrees about z, in (-180, 180]
};

// The object rests away from the origin and at scale 1.5, so going back to the start, to zero and
// to unit scale give different results that a test can tell apart.
class AnimationsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        game().run_seconds(3.5);  // the menu's own animations are done
        thing = engine().create_object("thing");
        thing->set_position(rest_pos);
        thing->set_local_scale(rest_scale);
        other = engine().create_object("other");
        anim = &thing->add_component<Animations>();
    }
    Pose pose(sp::ObjectRef o) {
        float z = sp::wrap_degrees(o->euler_angles().z);
        // Brings the upper half of the circle below zero, so that 350 degrees reads as -10 and
        // tilts to either side can be compared by sign.
        if (z > 180) z -= 360;
        return {o->position(), o->local_scale(), z};
    }
    double now() { return engine().time(); }

    const sp::Vec3 rest_pos{1.0f, -0.5f, 0};
    const sp::Vec3 rest_scale{1.5f, 1.5f, 1};
    sp::ObjectRef thing, other;
    Animations* anim = nullptr;
};

TEST_F(AnimationsTest, FlagsFollowStartsAndStops) {
    // halt and wave are opposites: a new component is halted, a start flips both, and a stop flips
    // both back on a later frame.
    EXPECT_TRUE(anim->halt);
    EXPECT_FALSE(anim->wave);
    anim->StartShakeAnimation();
    EXPECT_FALSE(anim->halt);
    EXPECT_TRUE(anim->wave);
    anim->StopAfterTime(0);
    // Never inside the call, even for 0 s.
    EXPECT_FALSE(anim->halt);
    EXPECT_TRUE(anim->wave);
    game().run_frames(1);
    EXPECT_TRUE(anim->halt);
    EXPECT_FALSE(anim->wave);
}

// What a stop leaves behind, per motion. Each case starts the motion at rest, stops it
// after `run` seconds and looks again `settle` seconds later.
struct StopCase {
    const char* what;
    void (*start)(Animations&, sp::ObjectRef other);
    double run;
    double settle;
    // at_stop is taken one frame after the stop request, later after the settle time. The last
    // pose is that of the second object, which only the squash uses.
    void (*check)(const Pose& rest, const Pose& at_stop, const Pose& later, const Pose& other_later);
};

void ExpectSamePos(sp::Vec3 a, sp::Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

const StopCase kStopCases[] = {
    {"hops end back on the starting place", [](Animations& a, sp::ObjectRef) { a.StartOneJump(); }, 1.5, 1.0,
     [](const Pose& rest, const Pose&, const Pose& later, const Pose&) { ExpectSamePos(later.pos, rest.pos); }},
    {"the bob freezes where it was", [](Animations& a, sp::ObjectRef) { a.StartJumpAnimation(); }, 1.03, 1.0,
     [](const Pose& rest, const Pose& at_stop, const Pose& later, const Pose&) {
         ExpectSamePos(later.pos, at_stop.pos);
         EXPECT_EQ(later.scale, at_stop.scale);
         EXPECT_GT(std::abs(later.pos.y - rest.pos.y) + std::abs(later.scale.x - rest.scale.x), 1e-3f)
             << "stopped mid-bob, not at rest";
     }},
    {"the shake dies away back at the start", [](Animations& a, sp::ObjectRef) { a.StartShakeAnimation(); }, 1.0, 1.0,
     [](const Pose& rest, const Pose&, const Pose& later, const Pose&) { ExpectSamePos(later.pos, rest.pos); }},
    {"the shrink pulse finishes its last tween", [](Animations& a, sp::ObjectRef) { a.StartZoomInZoomOut(); }, 0.45, 2.5,
     [](const Pose& rest, const Pose& at_stop, const Pose& later, const Pose&) {
         EXPECT_LT(at_stop.scale.x, rest.scale.x);
         // Half of 1.5 is 0.75. The settle time of 2.5 s is longer than the tween, so it has ended
         // by this check.
         EXPECT_NEAR(later.scale.x, rest.scale.x * 0.5f, 1e-4f) << "the 2 s tween to half size ran on";
     }},
    {"the grow pulse finishes its last tween", [](Animations& a, sp::ObjectRef) { a.StartZoomOutZoomIn(); }, 0.45, 2.5,
     [](const Pose& rest, const Pose& at_stop, const Pose& later, const Pose&) {
         EXPECT_GT(at_stop.scale.x, rest.scale.x);
         // The target is 1.5 * 1.18 = 1.77, reached although the stop came after 0.45 s.
         EXPECT_NEAR(later.scale.x, rest.scale.x * 1.18f, 1e-4f);
     }},
    {"grow-wobble-shrink aims at unit scale", [](Animations& a, sp::ObjectRef) { a.StartZoomOutShakeZoomIn(); }, 0.5, 7.0,
     [](const Pose& rest, const Pose& at_stop, const Pose& later, const Pose&) {
         EXPECT_GT(at_stop.scale.x, rest.scale.x);
         EXPECT_NEAR(later.scale.x, 1.0f, 1e-4f) << "not back to the 1.5 it started at";
         EXPECT_NEAR(later.angle, 0.0f, 1e-3f);
     }},
    {"the squash keeps looping on the other object",
     [](Animations& a, sp::ObjectRef other) { a.StartScaleInYAnimation(other); }, 1.0, 1.0,
     [](const Pose& rest, const Pose&, const Pose& later, const Pose& other_later) {
         EXPECT_EQ(later.scale, rest.scale) << "its own object never moves";
         EXPECT_GT(other_later.scale.y, 1.0f) << "the looping tween runs on";
         EXPECT_LE(other_later.scale.y, 1.3f + 1e-4f);
     }},
};

class StopTest : public AnimationsTest, public ::testing::WithParamInterface<StopCase> {};

// The stop takes effect on the next frame, never inside the call, so one frame runs before the
// pose at the stop is read.
TEST_P(StopTest, LeavesWhatItShould) {
    const StopCase& c = GetParam();
    const Pose rest = pose(thing);
    c.start(*anim, other);
    game().run_seconds(c.run);
    anim->StopAfterTime(0);
    game().run_frames(1);
    const Pose at_stop = pose(thing);
    game().run_seconds(c.settle);
    SCOPED_TRACE(c.what);
    c.check(rest, at_stop, pose(thing), pose(other));
}

INSTANTIATE_TEST_SUITE_P(Motions, StopTest, ::testing::ValuesIn(kStopCases));

TEST_F(AnimationsTest, ThreeHopsThenHomeBeforeTheEnd) {
    // Counted before the start, so the routine has ended once the number is back to this value.
    const std::size_t routines = engine().routine_count();
    const double start = now();
    anim->StartOneJump();
    // The third hop begins about 1.03 s after the start and ends at about 1.55 s. The stop falls
    // inside it, and the hop is still completed.
    anim->StopAfterTime(1.5f);
    int hops = 0;
    bool up = false;
    double ended_at = 0;
    // SetUp has already used 3.5 s of engine time, so this allows about 4 s before the loop gives
    // up.
    while (now() < 4 + 3.5) {
        game().run_frames(1);
        const float lift = thing->position().y - rest_pos.y;
        // A hop counts when the object rises above 0.05, and the next can count only after it has
        // sunk below 0.01. The gap between the two limits keeps one hop from being counted twice.
        if (!up && lift > 0.05f) { ++hops; up = true; }
        if (up && lift < 0.01f) up = false;
        if (engine().routine_count() == routines) { ended_at = now(); break; }
    }
    EXPECT_EQ(hops, 3);
    ASSERT_GT(ended_at, 0) << "the routine ended";
    // Three hops of a frame and 0.5 s each, the check point that sees the stop puts it
    // home, and 0.2 s later the routine ends.
    EXPECT_NEAR(ended_at - start, 3 * (kFrame + 0.5) + 0.2, 3 * kFrame);
    EXPECT_LE(thing->position().y - rest_pos.y, 1e-6f);
}

TEST_F(AnimationsTest, BobUpdatesTenTimesASecondWithinItsRange) {
    anim->StartJumpAnimation();
    int changes = 0;
    sp::Vec3 last = thing->position();
    float lo = 1e9f, hi = -1e9f;
    for (int f = 0; f < 60; ++f) {
        game().run_frames(1);
        if (thing->position() != last) ++changes;
        last = thing->position();
        lo = std::min(lo, last.y - rest_pos.y);
        hi = std::max(hi, last.y - rest_pos.y);
        EXPECT_LE(thing->local_scale().x - rest_scale.x, 0.1f + 1e-5f);
    }
    // 60 frames are one second. The object holds still between updates, so comparing neighbouring
    // frames counts the updates, give or take one at the ends.
    EXPECT_NEAR(changes, 10, 1);
    EXPECT_GE(lo, -0.3f - 1e-5f);
    EXPECT_LE(hi, 0.3f + 1e-5f);
}

TEST_F(AnimationsTest, SwayIsLopsidedFromPlusTwentyToAboutMinusThirteen) {
    anim->StartWaveAnimation();
    // Both start beyond any possible angle, so the first frame replaces them.
    float lo = 1e9f, hi = -1e9f;
    for (int f = 0; f < 4 * 60; ++f) {
        game().run_frames(1);
        lo = std::min(lo, pose(thing).angle);
        hi = std::max(hi, pose(thing).angle);
    }
    EXPECT_NEAR(hi, 20.0f, 0.1f);
    EXPECT_NEAR(lo, -13.13f, 0.1f);
    EXPECT_GT(lo, -13.2f) << "never reaches -20";
}

struct SwayStopCase {
    const char* what;
    bool negative;     // stop while tilted below 0
    bool long_way;     // turns through the bottom (about 180 degrees) on its way back
};

class SwayStopTest : public AnimationsTest, public ::testing::WithParamInterface<SwayStopCase> {};

TEST_P(SwayStopTest, EndsUpright) {
    const SwayStopCase c = GetParam();
    anim->StartWaveAnimation();
    game().run_seconds(0.5);
    // The limit ends the wait if the sway never reaches the wanted tilt, and the assertion after
    // the loop then reports it.
    const double limit = now() + 3;
    while (now() < limit) {
        game().run_frames(1);
        const float a = pose(thing).angle;
        if (c.negative ? a < -8 : a > 12) break;
    }
    const float tilt = pose(thing).angle;
    ASSERT_TRUE(c.negative ? tilt < -8 : tilt > 12) << tilt;
    anim->StopAfterTime(0);
    bool through_bottom = false;
    for (int f = 0; f < 100; ++f) {
        game().run_frames(1);
        // The sway stays between about -13 and 20 degrees, so an angle beyond 90 can only come
        // from the turn back. From -8 the long way covers about 352 degrees and passes 180.
        if (std::abs(pose(thing).angle) > 90) through_bottom = true;
    }
    EXPECT_EQ(through_bottom, c.long_way) << c.what;
    EXPECT_NEAR(pose(thing).angle, 0.0f, 1e-3f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Tilts, SwayStopTest, ::testing::Values(
    SwayStopCase{"from a positive tilt it turns straight back", false, false},
    SwayStopCase{"from a negative tilt it turns nearly all the way round", true, true}));

TEST_F(AnimationsTest, RestartBeforeTheCheckPointKeepsTheOldRoutineRunning) {
    anim->StartZoomInZoomOut();
    game().run_seconds(0.2);
    anim->StopAfterTime(0);
    // The frame lets the stop set halt while the pulse is still in the middle of a tween and has
    // not looked at it yet.
    game().run_frames(1);
    const std::size_t with_one = engine().routine_count();
    anim->StartShakeAnimation();  // clears halt before the pulse's next check point
    game().run_seconds(1.0);
    // with_one already includes the pulse. Had it ended, the shake would only have taken its place
    // and the number would be unchanged.
    EXPECT_EQ(engine().routine_count(), with_one + 1) << "both run side by side";
    EXPECT_FALSE(anim->halt);
}

TEST_F(AnimationsTest, BobRestsWhereTheObjectIsWhenItStarts) {
    // Moved after the component was added, so a rest place remembered from that time would put y
    // near -0.5 and fail the check below.
    thing->set_position({3, 2, 0});
    anim->StartJumpAnimation();
    game().run_seconds(1.0);
    EXPECT_NEAR(thing->position().x, 3.0f, 1e-5f);
    EXPECT_NEAR(thing->position().y, 2.0f, 0.3f + 1e-5f);
}

}  // namespace
