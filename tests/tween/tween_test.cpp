// Tween rules: timing, exact ends, from-tweens, the conflict rule, delay, speed,
// looping, shakes, count, world and local space, destroyed objects.
#include <cmath>
#include <vector>

#include "tween/tween_fixture.h"

namespace tween_test {
namespace {

using sp::Ease;
using sp::ObjectRef;
using sp::Vec3;
using sp::tween::Kind;
using sp::tween::Options;
namespace tw = sp::tween;

// Turns a kind from a test table into the matching call, so one loop can drive them all. A new
// kind needs a case here and in property, or the tables cannot cover it.
void request(ObjectRef obj, Kind kind, Vec3 v, Options o) {
    switch (kind) {
        case Kind::MoveTo: tw::move_to(obj, v, o); break;
        case Kind::MoveFrom: tw::move_from(obj, v, o); break;
        case Kind::ScaleTo: tw::scale_to(obj, v, o); break;
        case Kind::ScaleFrom: tw::scale_from(obj, v, o); break;
        case Kind::RotateAdd: tw::rotate_add(obj, v, o); break;
        case Kind::ShakePosition: tw::shake_position(obj, v, o); break;
        case Kind::ShakeScale: tw::shake_scale(obj, v, o); break;
        case Kind::ShakeRotation: tw::shake_rotation(obj, v, o); break;
    }
}

// Reads back the value a kind of tween changes, in the space the tween ran in. Scale has no world
// form here, so the local flag makes no difference to it.
Vec3 property(ObjectRef obj, Kind kind, bool local) {
    switch (kind) {
        case Kind::MoveTo: case Kind::MoveFrom: case Kind::ShakePosition:
            return local ? obj->local_position() : obj->position();
        case Kind::ScaleTo: case Kind::ScaleFrom: case Kind::ShakeScale: return obj->local_scale();
        case Kind::RotateAdd: case Kind::ShakeRotation:
            return local ? obj->local_euler_angles() : obj->euler_angles();
    }
    return {};
}

// --- timing and defaults ------------------------------------------------------------

TEST_F(TweenTest, DefaultsAreOneSecondEaseOutExpoInWorldSpaceWithoutLoop) {
    // The defaults are read first and then shown at work by a move that passes no options.
    Options o;
    EXPECT_EQ(o.time, 1.0f);
    EXPECT_FALSE(o.speed.has_value());
    EXPECT_EQ(o.delay, 0.0f);
    EXPECT_EQ(o.ease, Ease::easeOutExpo);
    EXPECT_FALSE(o.local);
    EXPECT_FALSE(o.loop);

    // The parent stands at 100 to tell the spaces apart: in world space the move runs from 100 to
    // 10 and is at 55 half way, while a local move would be at 105.
    ObjectRef parent = make("parent", {100, 0, 0});
    ObjectRef obj = make("obj", {}, parent);
    tw::move_to(obj, {10, 0, 0});
    frames(6);  // p = 0.1: easeOutExpo is half way
    EXPECT_VEC3_NEAR(obj->position(), Vec3(55, 0, 0), 1e-3);
    frames(53);
    // After 59 frames the tween must still be running, although easeOutExpo has brought it almost
    // to its end.
    EXPECT_EQ(tw::count(obj), 1);
    frames(1);  // 60 frames: one second
    EXPECT_EQ(tw::count(obj), 0);
    EXPECT_EQ(obj->position(), Vec3(10, 0, 0));
    frames(5);  // no loop: it stays
    EXPECT_EQ(obj->position(), Vec3(10, 0, 0));
}

// 30 units in 30 frames make one unit a frame, so x equals the frame number. The frame that starts
// the tween already takes the first step; otherwise x would lag by one.
TEST_F(TweenTest, AHalfSecondTweenAdvancesInItsFirstFrameAndEndsInItsThirtieth) {
    ObjectRef obj = make("obj");
    tw::move_to(obj, {30, 0, 0}, {.time = 0.5f, .ease = Ease::linear});
    for (int k = 1; k <= 29; ++k) {
        frames(1);
        ASSERT_NEAR(obj->position().x, static_cast<float>(k), 1e-3) << "frame " << k;
        ASSERT_EQ(tw::count(obj), 1) << "frame " << k;
    }
    frames(1);
    EXPECT_EQ(obj->position().x, 30.0f);
    EXPECT_EQ(tw::count(obj), 0);
}

// Requests a tween from its every-frame step, then waits the tween's length.
class TweenAndWait : public sp::Component {
    SP_COMPONENT(TweenAndWait)
public:
    void on_start() override { start_routine(Run()); }
    sp::Routine Run() {
        tw::move_to(gameObject(), {6, 0, 0}, {.time = 0.5f, .ease = Ease::linear});
        // Noted in the frame of the request, so that the test can count the frames until the
        // routine resumes.
        requested_at = sp::engine().frame();
        co_await sp::wait(0.5);
        resumed_at = sp::engine().frame();
        // Read at the moment the routine resumes, before the test can look: this is what game code
        // waiting for a tween would see.
        count_at_resume = tw::count(gameObject());
        x_at_resume = object().position().x;
    }
    std::uint64_t requested_at = 0, resumed_at = 0;
    // -1 is no possible count, so a routine that never resumed cannot pass for one that found no
    // tween.
    int count_at_resume = -1;
    float x_at_resume = -1;
};
SP_REGISTER(TweenAndWait)
void TweenAndWait::reflect(sp::TypeBuilder<TweenAndWait>&) {}

TEST_F(TweenTest, ARoutineThatWaitsATweensLengthFindsItDone) {
    ObjectRef obj = make("obj");
    auto& c = obj->add_component<TweenAndWait>();
    frames(1);  // start step: request, and the tween starts in this frame's tween phase
    EXPECT_NEAR(obj->position().x, 6.0f / 30, 1e-4);
    frames(40);
    // The tween starts in the frame of the request and takes its 30 steps in that frame and the 29
    // after it. The wait resumes in the frame after those, so the end value is already in place.
    EXPECT_EQ(c.resumed_at, c.requested_at + 30);
    EXPECT_EQ(c.count_at_resume, 0);
    EXPECT_EQ(c.x_at_resume, 6.0f);
}

// Times and values are awkward on purpose: 0.37 s is no whole number of frames, and the eases
// include ones that overshoot. Moves and scales "to" end on the value asked for; "from" tweens and
// shakes return to where the object was; the rotation ends on 10 + 33.3 = 43.3.
TEST_F(TweenTest, EveryKindEndsExactlyOnItsEndValue) {
    struct Case {
        const char* what;
        Kind kind;
        Vec3 value;
        Options opt;
        Vec3 want;
    } cases[] = {
        {"move to, spring", Kind::MoveTo, {1.3f, -7.1f, 0.2f}, {.time = 0.37f, .ease = Ease::spring}, {1.3f, -7.1f, 0.2f}},
        {"move to local, elastic", Kind::MoveTo, {0.1f, 0.7f, 3}, {.time = 0.41f, .ease = Ease::easeInOutElastic, .local = true}, {0.1f, 0.7f, 3}},
        {"move from, bounce", Kind::MoveFrom, {1500, 120, 0}, {.time = 0.33f, .ease = Ease::easeOutBounce}, {2, 3, 4}},
        {"scale to, back", Kind::ScaleTo, {0.3f, 1.7f, 1}, {.time = 0.29f, .ease = Ease::easeOutBack}, {0.3f, 1.7f, 1}},
        {"scale from zero", Kind::ScaleFrom, {0, 0, 0}, {.time = 0.23f}, {1.5f, 0.5f, 1}},
        {"rotate add", Kind::RotateAdd, {0, 0, 33.3f}, {.time = 0.31f, .ease = Ease::easeInOutExpo}, {0, 0, 43.3f}},
        {"shake position", Kind::ShakePosition, {0.3f, 0.3f, 0}, {.time = 0.27f}, {2, 3, 4}},
        {"shake scale", Kind::ShakeScale, {0.1f, 0.1f, 0.1f}, {.time = 0.5f}, {1.5f, 0.5f, 1}},
        {"shake rotation", Kind::ShakeRotation, {0, 0, -2}, {.time = 0.19f}, {0, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef obj = make(c.what, {2, 3, 4});
        obj->set_local_scale({1.5f, 0.5f, 1});
        obj->set_local_euler_angles({0, 0, 10});
        request(obj, c.kind, c.value, c.opt);
        // 40 frames are about 0.67 s, longer than the longest case of 0.5 s.
        frames(40);
        EXPECT_EQ(tw::count(obj), 0);
        // Compared without tolerance: the end value has to be set as such, not reached by adding
        // up steps.
        EXPECT_EQ(property(obj, c.kind, c.opt.local), c.want);
    }
}

// A duration of zero must not divide by zero or leave the object on its "from" value; both tweens
// are over after a single frame.
TEST_F(TweenTest, ZeroDurationSetsTheEndValueAtTheStart) {
    ObjectRef obj = make("obj");
    tw::scale_to(obj, {2, 2, 2}, {.time = 0});
    tw::move_from(obj, {9, 9, 9}, {.time = 0});
    frames(1);
    EXPECT_EQ(obj->local_scale(), Vec3(2, 2, 2));
    EXPECT_EQ(obj->position(), Vec3(0, 0, 0));
    EXPECT_EQ(tw::count(obj), 0);
}

// --- from-tweens ---------------------------------------------------------------------

TEST_F(TweenTest, MoveFromJumpsAtItsStartAndReturnsToThePositionAtTheRequest) {
    ObjectRef obj = make("obj", {3, 4, 0});
    // The end, (3, 4, 0), is taken at the request, but the jump to 13 waits for the delay.
    tw::move_from(obj, {13, 4, 0}, {.time = 0.5f, .delay = 0.25f, .ease = Ease::linear});
    obj->set_position({-100, 0, 0});  // later changes do not move the end
    frames(14);                       // still waiting for its delay: no jump yet
    EXPECT_EQ(obj->position(), Vec3(-100, 0, 0));
    frames(1);  // starts at 0.25 s: jumps, then the first step of its own
    // 0.25 s are 15 frames. The starting frame jumps to 13 and takes one step of 10/30 as well,
    // giving about 12.667.
    EXPECT_NEAR(obj->position().x, 13 - 10.0f / 30, 1e-4);
    // The other 29 of the tween's 30 steps.
    frames(29);
    EXPECT_EQ(obj->position(), Vec3(3, 4, 0));
}

// Asks for from-tweens in a call by name, which runs after the frame's tweens and
// before its drawing.
class LateFrom : public sp::Component {
    SP_COMPONENT(LateFrom)
public:
    // Two from-tweens of different kinds, so that both the scale and the position are checked for
    // the jump.
    void Pop() {
        tw::scale_from(gameObject(), {0, 0, 0}, {.time = 0.2f, .delay = delay, .ease = Ease::linear});
        tw::move_from(gameObject(), {5, 0, 0}, {.time = 0.2f, .delay = delay, .ease = Ease::linear, .local = true});
    }
    // Set by the test before the call by name; it delays the tweens, not the call.
    float delay = 0;
};
SP_REGISTER(LateFrom)
void LateFrom::reflect(sp::TypeBuilder<LateFrom>& t) { t.op("Pop", &LateFrom::Pop); }

TEST_F(TweenTest, AFromTweenAskedForAfterTheTweenPhaseJumpsBeforeTheFrameIsDrawn) {
    struct Case {
        const char* what;
        float delay;
        Vec3 drawn_scale, drawn_position;
    } cases[] = {
        {"no delay: at its start value in the frame of the request", 0, {0, 0, 0}, {5, 0, 0}},
        {"a delay: it jumps when it starts", 0.25f, {2, 2, 2}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef obj = make(c.what, {1, 0, 0});
        obj->set_local_scale({2, 2, 2});
        LateFrom& late = obj->add_component<LateFrom>();
        late.delay = c.delay;
        // A call by name without delay, made before the step so that it runs inside the next
        // frame.
        late.invoke("Pop", 0);
        frames(1);  // the call runs after the tweens: what this frame drew is what we see
        // Without a delay the scale is exactly zero, not one step on: the tween phase of this
        // frame has passed, so only the jump has happened.
        EXPECT_EQ(obj->local_scale(), c.drawn_scale);
        EXPECT_EQ(obj->local_position(), c.drawn_position);
        // 30 frames are 0.5 s, enough for the longer case of 0.25 s delay and 0.2 s of tween.
        frames(30);
        EXPECT_EQ(obj->local_scale(), Vec3(2, 2, 2)) << "back to the scale at the request";
        EXPECT_EQ(obj->local_position(), Vec3(1, 0, 0));
    }
}

TEST_F(TweenTest, ALateRequestIdenticalToARunningFromTweenLeavesItAlone) {
    ObjectRef obj = make("obj", {1, 0, 0});
    obj->set_local_scale({2, 2, 2});
    LateFrom& late = obj->add_component<LateFrom>();
    late.invoke("Pop", 0);
    // The first of these frames only jumps, so six of the tween's twelve steps have been taken.
    frames(7);  // running, about half grown
    const Vec3 mid = obj->local_scale();
    late.invoke("Pop", 0);  // same arguments: dropped when it would start
    frames(1);
    // The jump to the start value must be skipped along with the request itself, or the object
    // would flash back to zero for a frame.
    EXPECT_GT(obj->local_scale().x, mid.x) << "no jump back to zero";
}

TEST_F(TweenTest, ScaleFromGrowsBackToTheScaleAtTheRequest) {
    ObjectRef obj = make("obj");
    obj->set_local_scale({2, 3, 1});
    tw::scale_from(obj, {0, 0, 0}, {.time = 1, .ease = Ease::linear});
    frames(1);
    // One of 60 steps: each axis has covered 1/60 of the way from zero to its own end value.
    EXPECT_VEC3_NEAR(obj->local_scale(), Vec3(2.0f / 60, 3.0f / 60, 1.0f / 60), 1e-5);
    frames(29);
    EXPECT_VEC3_NEAR(obj->local_scale(), Vec3(1, 1.5f, 0.5f), 1e-4);
    frames(30);
    EXPECT_EQ(obj->local_scale(), Vec3(2, 3, 1));
}

TEST_F(TweenTest, ScaleFromWithOnlyXAndYKeepsTheCurrentZ) {
    ObjectRef obj = make("obj");
    obj->set_local_scale({1, 1, 7});
    // The two-part value names no z, so the object's own 7 has to stay. x starts and ends at 1,
    // which leaves y as the one axis that moves.
    tw::scale_from(obj, sp::Vec2{1, 1.3f}, {.time = 0.5f, .ease = Ease::easeInBounce});
    // Looked at after each step, since a wrong z on the way could still end on the right value.
    for (int k = 0; k < 30; ++k) {
        frames(1);
        ASSERT_EQ(obj->local_scale().z, 7.0f) << "frame " << k;
        ASSERT_EQ(obj->local_scale().x, 1.0f) << "frame " << k;
    }
    EXPECT_EQ(obj->local_scale(), Vec3(1, 1, 7));
}

// --- the conflict rule -----------------------------------------------------------------

TEST_F(TweenTest, ADifferentTweenOfTheSameKindReplacesTheRunningOne) {
    ObjectRef obj = make("obj");
    tw::move_to(obj, {10, 0, 0}, {.time = 1, .ease = Ease::linear});
    frames(30);
    // The first tween is half way, at x = 5, when the second is requested.
    tw::move_to(obj, {0, 10, 0}, {.time = 0.5f, .ease = Ease::linear});
    frames(1);
    EXPECT_EQ(tw::count(obj), 1);
    // It runs from where the first one left it.
    EXPECT_VEC3_NEAR(obj->position(), Vec3(5 - 5.0f / 30, 10.0f / 30, 0), 1e-3);
    frames(29);
    EXPECT_EQ(obj->position(), Vec3(0, 10, 0));
    frames(40);  // the first one is gone: nothing drags the object back towards x = 10
    EXPECT_EQ(obj->position(), Vec3(0, 10, 0));
    EXPECT_EQ(tw::running_total(), 0);
}

// 20 frames before the repeated request and 40 after it make the 60 of the original tween, so any
// restart shows up as a tween still running.
TEST_F(TweenTest, AnIdenticalRequestLeavesTheRunningTweenAlone) {
    ObjectRef obj = make("obj");
    const Options o{.time = 1, .ease = Ease::linear};
    tw::move_to(obj, {10, 0, 0}, o);
    frames(20);
    tw::move_to(obj, {10, 0, 0}, o);  // if it restarted, it would end 20 frames later
    frames(40);
    EXPECT_EQ(tw::count(obj), 0);
    EXPECT_EQ(obj->position(), Vec3(10, 0, 0));
}

// Each case changes a single thing from the base request. Even 0.001 on one axis is enough to
// count as a new tween.
TEST_F(TweenTest, AnyDifferentArgumentCountsAsDifferent) {
    const Options base{.time = 1, .ease = Ease::linear};
    struct Case { const char* what; Vec3 value; Options opt; } cases[] = {
        {"value", {10, 0, 0.001f}, base},
        {"time", {10, 0, 0}, {.time = 0.9f, .ease = Ease::linear}},
        {"ease", {10, 0, 0}, {.time = 1}},
        {"speed", {10, 0, 0}, {.time = 1, .speed = 5.0f, .ease = Ease::linear}},
        {"local", {10, 0, 0}, {.time = 1, .ease = Ease::linear, .local = true}},
        {"loop", {10, 0, 0}, {.time = 1, .ease = Ease::linear, .loop = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef obj = make(c.what);
        tw::move_to(obj, {10, 0, 0}, base);
        frames(20);
        tw::move_to(obj, c.value, c.opt);
        // With a speed of 5 the replacement still has about 6.7 units to go, or 1.3 s, so that
        // case outlasts these 40 frames too.
        frames(40);  // the first would have ended now; the replacement still runs
        EXPECT_EQ(tw::count(obj), 1);
        // Needed for the looping case, which would not end by itself.
        tw::stop(obj);
    }
}

// Both requests are still unstarted when the second is made, so the comparison has to happen as
// they start and not just against tweens already running.
TEST_F(TweenTest, TwoIdenticalRequestsInOneCallRunOnce) {
    ObjectRef obj = make("obj");
    obj->set_local_scale({1, 1, 1});
    tw::shake_scale(obj, {0.1f, 0.1f, 0.1f}, {.time = 0.5f});
    tw::shake_scale(obj, {0.1f, 0.1f, 0.1f}, {.time = 0.5f});
    frames(1);
    EXPECT_EQ(tw::count(obj), 1);
    EXPECT_EQ(tw::running_total(), 1);
    frames(29);
    EXPECT_EQ(tw::count(obj), 0);
    EXPECT_EQ(obj->local_scale(), Vec3(1, 1, 1));
}

// Requests are started in the order they were made, so the last one wins.
TEST_F(TweenTest, TwoDifferentRequestsInOneCallLeaveTheLaterRunning) {
    ObjectRef obj = make("obj");
    tw::scale_to(obj, {0, 0, 0}, {.time = 0.5f});
    tw::scale_to(obj, {3, 3, 3}, {.time = 0.5f});
    frames(1);
    EXPECT_EQ(tw::count(obj), 1);
    frames(29);
    EXPECT_EQ(obj->local_scale(), Vec3(3, 3, 3));
}

TEST_F(TweenTest, DifferentKindsRunSideBySide) {
    ObjectRef obj = make("obj");
    tw::move_to(obj, {1, 0, 0}, {.time = 0.5f});
    tw::scale_to(obj, {2, 2, 2}, {.time = 0.5f});
    tw::rotate_add(obj, {0, 0, 90}, {.time = 0.5f});
    // A shake and a move both write the position yet count as different kinds, so neither replaces
    // the other. The final position is therefore left unchecked below.
    tw::shake_position(obj, {0.1f, 0, 0}, {.time = 0.5f});
    frames(1);
    EXPECT_EQ(tw::count(obj), 4);
    frames(29);
    EXPECT_EQ(tw::count(obj), 0);
    EXPECT_EQ(obj->local_scale(), Vec3(2, 2, 2));
    EXPECT_EQ(obj->euler_angles(), Vec3(0, 0, 90));
}

TEST_F(TweenTest, ADelayedRequestMeetsTheRunningTweenOnlyWhenItStarts) {
    ObjectRef obj = make("obj");
    tw::move_to(obj, {10, 0, 0}, {.time = 1, .ease = Ease::linear});
    // The delay ends in frame 30, in the middle of the first tween.
    tw::move_to(obj, {-10, 0, 0}, {.time = 1, .delay = 0.5f, .ease = Ease::linear});
    frames(29);
    // 29 of 60 steps towards 10 make 4.833; the waiting request has not touched the running tween.
    EXPECT_NEAR(obj->position().x, 29.0f / 6, 1e-3);  // still heading for +10
    EXPECT_EQ(tw::count(obj), 1);
    frames(1);  // 0.5 s: the second starts and replaces the first
    EXPECT_EQ(tw::count(obj), 1);
    // The first tween would stand at 5 in this frame, so anything less shows that the second has
    // taken over and turned back.
    EXPECT_LT(obj->position().x, 5.0f);
    // Together with the starting frame these are the 60 steps of the second tween.
    frames(59);
    EXPECT_EQ(obj->position(), Vec3(-10, 0, 0));
}

// --- delay, speed, looping ------------------------------------------------------------

TEST_F(TweenTest, ADelayedTweenWaitsWithoutCounting) {
    ObjectRef obj = make("obj");
    tw::scale_to(obj, {2, 2, 2}, {.time = 0.5f, .delay = 1, .ease = Ease::linear});
    frames(59);
    EXPECT_EQ(obj->local_scale(), Vec3(1, 1, 1));
    EXPECT_EQ(tw::count(obj), 0);
    // A waiting tween is in this total but not in count, so code that polls count sees nothing
    // during a delay.
    EXPECT_EQ(tweens.waiting_total(), 1);
    frames(1);
    EXPECT_EQ(tw::count(obj), 1);
    // The delay ends in frame 60, which also takes the first of 30 steps.
    EXPECT_NEAR(obj->local_scale().x, 1 + 1.0f / 30, 1e-4);
    frames(29);
    EXPECT_EQ(obj->local_scale(), Vec3(2, 2, 2));
}

TEST_F(TweenTest, SpeedSetsTheDurationFromTheDistanceAtTheStart) {
    // The frame counts are distance over speed at 60 a second: 10 / 20 is 0.5 s or 30 frames, and
    // from (1, 1) to (4, 5) is 5 units, so 1 s or 60 frames. With no distance the tween is over in
    // its first frame.
    struct Case { const char* what; Vec3 start; Vec3 value; float speed; int frames; } cases[] = {
        {"10 units at 20/s", {0, 0, 0}, {6, 8, 0}, 20, 30},
        {"diagonal", {1, 1, 1}, {4, 5, 1}, 5, 60},
        {"no distance", {2, 2, 0}, {2, 2, 0}, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef obj = make(c.what, c.start);
        // The 100 s would outlast the test, so a case can end on time only if the speed takes
        // precedence.
        tw::move_to(obj, c.value, {.time = 100, .speed = c.speed});
        frames(c.frames - 1);
        // The case without distance has run no frame yet, so its tween has not started and there
        // is nothing to count.
        if (c.frames > 1) {
            EXPECT_EQ(tw::count(obj), 1);
        }
        frames(1);
        EXPECT_EQ(tw::count(obj), 0);
        EXPECT_EQ(obj->position(), c.value);
    }
}

TEST_F(TweenTest, ScaleFromAtASpeedLoopsUntilReplaced) {
    // The squash of the animation component: (1, 1.3) back to (1, 1) at 3 units/s.
    ObjectRef obj = make("obj");
    // The distance is the 0.3 between 1.3 and 1 on y, since x does not change and z is not given.
    tw::scale_from(obj, sp::Vec2{1, 1.3f}, {.speed = 3.0f, .ease = Ease::linear, .loop = true});
    frames(6);  // 0.3 / 3 = 0.1 s
    // The last frame of a round shows the exact end value; the jump back to 1.3 comes with the
    // first step of the next round.
    EXPECT_EQ(obj->local_scale(), Vec3(1, 1, 1));
    frames(1);  // the next round starts again from 1.3
    // A round has six steps of 0.3 / 6 = 0.05, and the first is taken in the frame of the jump.
    EXPECT_NEAR(obj->local_scale().y, 1.3f - 0.05f, 1e-4);
    frames(5);
    EXPECT_EQ(obj->local_scale(), Vec3(1, 1, 1));
    // A looping tween stays in the count even in the frame that ends a round.
    EXPECT_EQ(tw::count(obj), 1);
    // The same request again in mid-round changes nothing: the round ends on time.
    frames(3);
    // Three frames into a round; a restart here would leave the scale short of (1, 1, 1) after the
    // next three.
    tw::scale_from(obj, sp::Vec2{1, 1.3f}, {.speed = 3.0f, .ease = Ease::linear, .loop = true});
    frames(3);
    EXPECT_EQ(obj->local_scale(), Vec3(1, 1, 1));
    EXPECT_EQ(tw::count(obj), 1);
    // Replaced by a plain scale, the loop ends.
    tw::scale_to(obj, {2, 2, 2}, {.time = 0.5f});
    tw::scale_from(obj, sp::Vec2{5, 5}, {.time = 0.5f});
    frames(30);
    // 30 frames are the 0.5 s of both new tweens, so a count of zero also shows that the loop is
    // gone.
    EXPECT_EQ(tw::count(obj), 0);
}

TEST_F(TweenTest, ALoopingMoveRestartsFromItsStartValue) {
    ObjectRef obj = make("obj", {1, 0, 0});
    // 30 units in 30 frames: one unit a frame, starting from x = 1.
    tw::move_to(obj, {31, 0, 0}, {.time = 0.5f, .ease = Ease::linear, .loop = true});
    std::vector<float> xs;
    for (int k = 0; k < 90; ++k) {
        frames(1);
        xs.push_back(obj->position().x);
    }
    // Ends of rounds at frames 30, 60, 90; each round starts again at x = 1.
    for (int end : {30, 60, 90}) EXPECT_EQ(xs[end - 1], 31.0f) << "end of round at frame " << end;
    // Frame n is stored at index n - 1. The first frame of a new round is already one step on, at
    // 1 + 1 = 2.
    for (int first : {31, 61}) EXPECT_NEAR(xs[first - 1], 2.0f, 1e-3) << "frame " << first;
    EXPECT_EQ(tw::count(obj), 1);
    // A new move is what ends the loop here; left alone it would go on past the end of the test.
    tw::move_to(obj, {0, 0, 0}, {.time = 0.5f});
    frames(30);
    EXPECT_EQ(obj->position(), Vec3(0, 0, 0));
    EXPECT_EQ(tw::count(obj), 0);
}

// --- shakes ------------------------------------------------------------------------------

TEST_F(TweenTest, ShakesStayWithinTheFadingAmountAndEndOnTheStartValue) {
    struct Case { const char* what; Kind kind; Vec3 amount; bool local; } cases[] = {
        {"position", Kind::ShakePosition, {0.5f, 0.2f, 0}, false},
        {"local position", Kind::ShakePosition, {0, 1, 0}, true},
        {"scale", Kind::ShakeScale, {0.1f, 0.1f, 0.1f}, false},
        {"rotation", Kind::ShakeRotation, {0, 0, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef parent = make("parent", {5, 5, 0});
        ObjectRef obj = make(c.what, {1, 2, 3}, parent);
        obj->set_local_scale({2, 2, 2});
        obj->set_local_euler_angles({0, 0, 30});
        // Taken before the request and in the space of the tween, because the shake is measured as
        // an offset from it.
        const Vec3 start = property(obj, c.kind, c.local);
        request(obj, c.kind, c.amount, {.time = 0.5f, .local = c.local});
        float early = 0, late = 0;
        for (int k = 1; k <= 29; ++k) {
            frames(1);
            // The allowance shrinks evenly with time: in frame 15 it is half, so an amount of 0.5
            // may move the object by no more than 0.25.
            const float fade = 1 - k / 30.0f;
            Vec3 d = property(obj, c.kind, c.local) - start;
            float ax[3] = {d.x, d.y, d.z}, am[3] = {c.amount.x, c.amount.y, c.amount.z};
            for (int i = 0; i < 3; ++i) {
                // An axis with an amount of 0 must stay still. The rotation swings at most 8
                // degrees around 30, so its reading never wraps past 0 or 360.
                ASSERT_LE(std::fabs(ax[i]), fade * std::fabs(am[i]) + 1e-4) << "frame " << k << " axis " << i;
                (k <= 10 ? early : late) = std::max(k <= 10 ? early : late, std::fabs(ax[i]));
            }
        }
        // The largest swing of the first 10 frames is set against that of the other 19, which
        // shows the fading without relying on particular random values.
        EXPECT_GT(early, 0.0f);     // it does shake
        EXPECT_LT(late, early);     // and dies away
        frames(1);
        // The thirtieth frame restores the start value exactly, so repeated shakes cannot make an
        // object drift.
        EXPECT_EQ(property(obj, c.kind, c.local), start);
        EXPECT_EQ(tw::count(obj), 0);
    }
}

TEST_F(TweenTest, ARepeatedIdenticalShakeKeepsItsCycle) {
    // The animation component asks for a 0.7 s shake every 0.2 s: only the first of
    // each 0.8 s cycle runs.
    ObjectRef obj = make("obj");
    int running_frames = 0;
    for (int k = 0; k < 48; ++k) {  // 0.8 s
        // Requests fall in steps 0, 12, 24 and 36. The last three meet the running 42-frame shake
        // and are dropped as identical, leaving six still frames before the next cycle.
        if (k % 12 == 0) tw::shake_position(obj, {0.1f, 0.1f, 0}, {.time = 0.7f});
        frames(1);
        // Counted after the step, so the frame in which the shake ends no longer adds to the sum.
        running_frames += tw::count(obj);
    }
    EXPECT_EQ(running_frames, 41);  // 42 frames of shake, the last of which ends it
    EXPECT_EQ(obj->position(), Vec3(0, 0, 0));
}

// --- count and stop --------------------------------------------------------------------

TEST_F(TweenTest, CountSeesRunningTweensOnlyAndStopRemovesAll) {
    ObjectRef a = make("a");
    ObjectRef b = make("b");
    tw::move_to(a, {1, 0, 0}, {.time = 0.5f});
    tw::scale_to(a, {2, 2, 2}, {.time = 0.25f});
    // The delay of 0.1 s is 6 frames, so the rotation joins the other two while they are still
    // running.
    tw::rotate_add(a, {0, 0, 90}, {.time = 1, .delay = 0.1f});
    tw::move_to(b, {1, 0, 0});
    EXPECT_EQ(tw::count(a), 0);  // requested, not started
    frames(1);
    EXPECT_EQ(tw::count(a), 2);
    EXPECT_EQ(tw::count(b), 1);
    frames(6);
    EXPECT_EQ(tw::count(a), 3);
    frames(9);  // the 0.25 s scale has ended
    // The move and the rotation are left; the tween on b brings the running total to 3.
    EXPECT_EQ(tw::count(a), 2);
    EXPECT_EQ(tw::running_total(), 3);
    // Still waiting when stop is called, to show that stop drops waiting requests as well as
    // running tweens.
    tw::rotate_add(a, {0, 0, 45}, {.delay = 5});
    tw::stop(a);
    const Vec3 pos = a->position(), rot = a->euler_angles();
    // About 6.7 s, past the 5 s delay, so a request that had survived the stop would have turned
    // the object by now.
    frames(400);
    EXPECT_EQ(tw::count(a), 0);
    EXPECT_EQ(tweens.waiting_total(), 0);
    EXPECT_EQ(a->position(), pos);  // stopped where it stood
    EXPECT_EQ(a->euler_angles(), rot);
    // Stopping one object leaves another's tween to finish.
    EXPECT_EQ(b->position(), Vec3(1, 0, 0));
}

// --- world and local space ------------------------------------------------------------

TEST_F(TweenTest, WorldAndLocalMovesUnderAMovedScaledParent) {
    ObjectRef parent = make("parent", {1, 2, 0});
    parent->set_local_scale({2, 2, 1});
    ObjectRef world = make("world", {}, parent);
    ObjectRef local = make("local", {}, parent);
    tw::move_to(world, {5, 0, 0}, {.time = 0.5f});
    tw::move_to(local, {5, 0, 0}, {.time = 0.5f, .local = true});
    frames(30);
    EXPECT_VEC3_NEAR(world->position(), Vec3(5, 0, 0), 1e-5);
    // The world target seen from the parent: (5 - 1) / 2 = 2 and (0 - 2) / 2 = -1.
    EXPECT_VEC3_NEAR(world->local_position(), Vec3(2, -1, 0), 1e-5);
    EXPECT_EQ(local->local_position(), Vec3(5, 0, 0));
    // The other way round: 1 + 2 * 5 = 11, and y is the parent's own 2.
    EXPECT_VEC3_NEAR(local->position(), Vec3(11, 2, 0), 1e-5);
}

TEST_F(TweenTest, AWorldMoveReachesItsTargetWhileTheParentMoves) {
    ObjectRef parent = make("parent");
    ObjectRef obj = make("obj", {}, parent);
    tw::move_to(obj, {4, 4, 0}, {.time = 0.5f});
    // The parent moves during the first half of the child's tween, which would carry the child
    // along if its world position were not set anew in each step.
    tw::move_to(parent, {-3, 1, 0}, {.time = 0.25f, .ease = Ease::linear});
    frames(30);
    EXPECT_VEC3_NEAR(obj->position(), Vec3(4, 4, 0), 1e-5);
    // 4 - (-3) = 7 and 4 - 1 = 3. A local target fixed at the start would have left the child at
    // (1, 5, 0) in the world.
    EXPECT_VEC3_NEAR(obj->local_position(), Vec3(7, 3, 0), 1e-5);
}

// The parent is scaled and turned so that local and world values differ: a scale of 2 is kept as
// the local value, and a rotation adds its 45 degrees to the parent's 30 for 75 in the world.
TEST_F(TweenTest, ScalesAreLocalAndRotationsWorldUnlessLocal) {
    ObjectRef parent = make("parent");
    parent->set_local_scale({3, 3, 3});
    parent->set_local_euler_angles({0, 0, 30});
    ObjectRef a = make("a", {}, parent);
    ObjectRef b = make("b", {}, parent);
    tw::scale_to(a, {2, 2, 2}, {.time = 0.2f});
    tw::rotate_add(a, {0, 0, 45}, {.time = 0.2f});
    tw::rotate_add(b, {0, 0, 45}, {.time = 0.2f, .local = true});
    frames(12);
    EXPECT_EQ(a->local_scale(), Vec3(2, 2, 2));
    EXPECT_NEAR(a->euler_angles().z, 75.0f, 1e-4);
    // Both objects look the same in the world; the local option only changes the space in which
    // the angle is read and set.
    EXPECT_NEAR(b->local_euler_angles().z, 45.0f, 1e-4);
    EXPECT_NEAR(b->euler_angles().z, 75.0f, 1e-4);
}

TEST_F(TweenTest, RotateAddBackFromANegativeTiltTurnsNearlyAFullTurn) {
    // A sway stopped at -13 degrees reads 347 and adds -347 over 1.5 s.
    ObjectRef obj = make("obj");
    obj->set_local_euler_angles({0, 0, -13});
    Vec3 e = obj->euler_angles();
    ASSERT_NEAR(e.z, 347.0f, 1e-4);
    // The amount is added as given, with no search for the shorter way: half way the object stands
    // at 347 - 173.5 = 173.5 rather than near -6.5.
    tw::rotate_add(obj, -e, {.time = 1.5f, .ease = Ease::linear});
    frames(45);
    EXPECT_NEAR(obj->euler_angles().z, 173.5f, 1e-2);
    frames(45);
    EXPECT_NEAR(obj->euler_angles().z, 0.0f, 1e-4);
}

// --- destroyed objects -----------------------------------------------------------------

TEST_F(TweenTest, ATweenOnADestroyedObjectSimplyEnds) {
    ObjectRef doomed = make("doomed");
    ObjectRef other = make("other");
    tw::move_to(doomed, {5, 0, 0});
    // Half a second of delay keeps this one waiting when the object goes, so a running and a
    // waiting tween are both tested.
    tw::scale_to(doomed, {0, 0, 0}, {.delay = 0.5f});
    tw::move_to(other, {5, 0, 0}, {.time = 0.5f});
    frames(10);
    // The object goes with the next step, so the results are checked after one more frame.
    sp::destroy(doomed);
    frames(1);
    EXPECT_FALSE(doomed.alive());
    EXPECT_EQ(tw::count(doomed), 0);
    EXPECT_EQ(tweens.waiting_total(), 0);
    // The tween on the other object is the one left.
    EXPECT_EQ(tw::running_total(), 1);
    // A new object in the freed slot is not touched by the old tweens.
    ObjectRef fresh = make("fresh", {1, 1, 1});
    // A full second, longer than either of the old tweens had left, so one that had carried over
    // to the new object would have shown.
    frames(60);
    EXPECT_EQ(fresh->position(), Vec3(1, 1, 1));
    EXPECT_EQ(fresh->local_scale(), Vec3(1, 1, 1));
    EXPECT_EQ(other->position(), Vec3(5, 0, 0));
    // Requests on dead handles do nothing.
    tw::move_to(doomed, {1, 1, 1});
    // An empty handle, which never had an object, has to be as harmless as one whose object has
    // gone.
    tw::shake_scale(ObjectRef{}, {1, 1, 1});
    frames(1);
    EXPECT_EQ(tw::running_total(), 0);
}

TEST_F(TweenTest, AnObjectPendingDestructionStopsBeingTweened) {
    ObjectRef parent = make("parent");
    ObjectRef child = make("child", {}, parent);
    // Only the parent is destroyed below, so this tween has to end although nobody destroyed its
    // own object directly.
    tw::move_to(child, {5, 0, 0}, {.time = 0.5f});
    frames(5);
    sp::destroy(parent);  // takes the child with it at the end of the frame
    frames(1);
    EXPECT_FALSE(child.alive());
    EXPECT_EQ(tw::running_total(), 0);
}

// A plain TEST with its own engine, because the fixture would register the tween system.
TEST(TweenWithoutSystem, FreeFunctionsDoNothing) {
    sp::Engine engine;
    ObjectRef obj = engine.create_object("obj");
    // A zero duration would move the object in the first step if the request were carried out, so
    // one step is enough to show that it is not.
    tw::move_to(obj, {1, 1, 1}, {.time = 0});
    engine.step(kDt);
    EXPECT_EQ(obj->position(), Vec3(0, 0, 0));
    EXPECT_EQ(tw::count(obj), 0);
    EXPECT_EQ(tw::running_total(), 0);
}

}  // namespace
}  // namespace tween_test
