// Keyframe animations: interpolation, looping, enabling and restoring the base.
#include <gtest/gtest.h>

#include "platform/render/clip_animation.h"
#include "render_probe.h"

namespace sp::test {
namespace {

// Rises for 1 s and falls for 0.5 s. The last keyframe equals the first, so a loop wraps at 1.5 s
// without a jump.
std::vector<Keyframe> pulse() {
    return {{0, {1, 1, 1}, {0, 0, 0}, 0}, {1, {2, 2, 1}, {0, 10, 0}, 30}, {1.5f, {1, 1, 1}, {0, 0, 0}, 0}};
}

TEST(ClipAnimation, SamplesInterpolateLinearlyAndLoop) {
    ClipAnimation a;
    a.keyframes = pulse();
    struct Case {
        double t;
        bool loop;
        float scale_x, offset_y, rotation;
    };
    // Looped times wrap by the 1.5 s length: 1.75 becomes 0.25, a quarter of the way up, giving
    // scale 1 + 0.25 = 1.25, offset 2.5 and rotation 7.5. The time 1.25 is halfway down the
    // falling part. A negative time holds the first keyframe instead of wrapping, since -1 would
    // otherwise land on 0.5 and scale 1.5. Without looping, a time past the end holds the last
    // keyframe.
    const Case cases[] = {
        {0, true, 1, 0, 0},        {0.5, true, 1.5f, 5, 15},  {1, true, 2, 10, 30},
        {1.25, true, 1.5f, 5, 15}, {1.75, true, 1.25f, 2.5f, 7.5f}, {3.5, true, 1.5f, 5, 15},
        {-1, true, 1, 0, 0},       {1.25, false, 1.5f, 5, 15}, {9, false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        a.loop = c.loop;
        Keyframe k = a.sample(c.t);
        EXPECT_NEAR(k.scale.x, c.scale_x, 1e-4f) << "t=" << c.t << " loop=" << c.loop;
        EXPECT_NEAR(k.offset.y, c.offset_y, 1e-4f) << "t=" << c.t << " loop=" << c.loop;
        EXPECT_NEAR(k.rotation, c.rotation, 1e-4f) << "t=" << c.t << " loop=" << c.loop;
        EXPECT_FLOAT_EQ(k.scale.z, 1.0f);
    }
}

TEST(ClipAnimation, EnablingAnimatesFromTheBaseAndDisablingRestoresIt) {
    Engine e;
    ObjectRef o = e.create_object("PlayButton");
    // The base differs from the neutral pose in position, scale and rotation, so a result that
    // ignores it or replaces it shows up.
    o->set_local_position({5, 0, 0});
    o->set_local_scale({2, 2, 1});
    o->set_local_euler_angles({0, 0, 10});
    ClipAnimation& a = o->add_component<ClipAnimation>();
    a.keyframes = pulse();
    run_frames(e, 5);
    EXPECT_EQ(o->local_scale(), (Vec3{2, 2, 1})) << "a disabled animation leaves the object alone";

    a.set_enabled(true);
    run_frames(e, 30);  // 0.5 s
    // At 0.5 s the sample is scale 1.5, offset 5 and rotation 15. Scale multiplies the base (2 *
    // 1.5 = 3), while offset and rotation add to it (0 + 5 and 10 + 15 = 25).
    EXPECT_NEAR(o->local_scale().x, 3.0f, 1e-3f);
    EXPECT_NEAR(o->local_position().y, 5.0f, 1e-3f);
    EXPECT_NEAR(o->local_position().x, 5.0f, 1e-3f);
    EXPECT_NEAR(o->local_euler_angles().z, 25.0f, 1e-2f);
    a.set_enabled(true);  // already on: no restart
    run_frames(e, 30);    // 1.0 s: the peak
    // A restart at the second enabling would put the clock at 0.5 s again and give 3 here instead
    // of 2 * 2 = 4.
    EXPECT_NEAR(o->local_scale().x, 4.0f, 1e-3f);

    a.set_enabled(false);
    // The base is back as soon as the animation is disabled, before another frame runs.
    EXPECT_EQ(o->local_scale(), (Vec3{2, 2, 1}));
    EXPECT_EQ(o->local_position(), (Vec3{5, 0, 0}));
    EXPECT_NEAR(o->local_euler_angles().z, 10.0f, 1e-4f);
    run_frames(e, 10);
    EXPECT_EQ(o->local_scale(), (Vec3{2, 2, 1}));

    // Re-enabling starts again from the first keyframe with a fresh base.
    o->set_local_scale({1, 1, 1});
    a.set_enabled(true);
    run_frames(e, 30);
    // The new base gives 1 * 1.5. The old base of 2 would give 3, and a clock that carried on from
    // 1.0 s would give 1 at the end of the cycle.
    EXPECT_NEAR(o->local_scale().x, 1.5f, 1e-3f);
}

TEST(ClipAnimation, EnabledInTheSceneTakesItsBaseAtCreation) {
    Engine e;
    e.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
    auto err = e.load_scene_now("render_ui");
    // The message is streamed only when the assertion fails, which is when err holds a value to
    // dereference.
    ASSERT_FALSE(err) << *err;
    ObjectRef shape = e.find("Shape_3");  // scale 1.5 in the scene, animated to x2 over 1 s
    Ref<ClipAnimation> a = shape->get_component<ClipAnimation>();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->enabled());
    EXPECT_TRUE(a->loop);
    run_frames(e, 30);
    // Halfway to x2 the factor is 1.5, applied to the scene's own scale of 1.5, so 2.25.
    EXPECT_NEAR(shape->local_scale().x, 1.5f * 1.5f, 1e-3f);
    EXPECT_FLOAT_EQ(shape->local_scale().z, 1.0f) << "[x, y] scale keyframes keep z";
    EXPECT_NEAR(shape->local_position().y, 5.0f, 1e-3f);

    // A copy animates about its own place, not the template's.
    ObjectRef copy = e.instantiate(shape, {100, 0, 0});
    // The original is in mid-animation when it is copied. One frame lets the copy's animation
    // write its position, which would pull x away from 100 if it still used the template's base.
    run_frames(e, 1);
    EXPECT_NEAR(copy->position().x, 100.0f, 1e-3f);
}

TEST(ClipAnimation, KeyframeErrorsNameTheKeyframe) {
    // Keyframes refer to no objects, sprites or clips. A codec that looked one up would get one of
    // these errors, which match none of the expected messages.
    struct NoContext : LoadContext {
        ObjectRef object(std::string_view) override { throw LoadError("no objects"); }
        Sprite sprite(std::string_view) override { throw LoadError("no sprites"); }
        AudioClip clip(std::string_view) override { throw LoadError("no clips"); }
    } ctx;
    struct Case {
        const char* scene;
        const char* error;
    };
    // Keyframes are counted from 0, so a bad second entry is reported as keyframe 1. Times may not
    // be negative or go backwards: 1 followed by 0.5 blames the later entry.
    const Case cases[] = {
        {R"({"time": 0})", "expected a list of keyframes"},
        {R"([3])", "keyframe 0: expected a keyframe"},
        {R"([{"scale": [1, 1]}])", "keyframe 0: missing \"time\""},
        {R"([{"time": 0}, {"time": 1, "size": 2}])", "keyframe 1: unknown key \"size\""},
        {R"([{"time": 1}, {"time": 0.5}])", "keyframe 1: \"time\""},
        {R"([{"time": -1}])", "must be 0 or more"},
        {R"([{"time": 0, "scale": "big"}])", "keyframe 0: expected a list of 3 numbers"},
        {R"([{"time": 0, "rotation": [1]}])", "keyframe 0: expected a number of degrees"},
    };
    for (const Case& c : cases) {
        std::vector<Keyframe> out;
        try {
            FieldCodec<std::vector<Keyframe>>::load(out, Json::parse(c.scene), ctx);
            // Reached only when load returns without throwing. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.scene << ": loaded";
        } catch (const LoadError& err) {
            EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos)
                << c.scene << ": got '" << err.what() << "'";
        }
    }
    std::vector<Keyframe> ok;
    FieldCodec<std::vector<Keyframe>>::load(ok, Json::parse(R"([{"time": 0}, {"time": 0.6, "scale": [1.08, 1.08, 1]}])"), ctx);
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_FLOAT_EQ(ok[1].scale.x, 1.08f);
    EXPECT_EQ(ok[0].scale, (Vec3{1, 1, 1})) << "absent values keep their neutral defaults";
}

}  // namespace
}  // namespace sp::test
