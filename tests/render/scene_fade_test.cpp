// The fade transition's timeline, frame by frame at 60 fps.
#include <gtest/gtest.h>

#include "platform/render/scene_fade.h"
#include "render_probe.h"

namespace sp::test {
namespace {

// Runs a fade as a system of a real engine, starting in scene A. The fade is declared after the
// engine it refers to and so is destroyed first, which is why TearDown takes it out of the engine
// beforehand.
class FadeRig : public ::testing::Test {
protected:
    void SetUp() override {
        e.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
        e.add_system(&fade);
        auto err = e.load_scene_now("render_fade_a");
        ASSERT_FALSE(err) << *err;
    }
    void TearDown() override { e.remove_system(&fade); }
    Engine e;
    SceneFade fade{e};
};

TEST_F(FadeRig, FadesOutLoadsAndFadesBackIn) {
    EXPECT_EQ(SceneFade::current(), &fade);
    EXPECT_FLOAT_EQ(fade.overlay().a, 0);
    const Color black{0, 0, 0, 1};
    scene_fade::fade_to_scene("render_fade_b", black, 3);  // a third of a second each way
    EXPECT_TRUE(fade.active());

    run_frames(e, 10);
    // The speed of 3 is alpha per second, so 10 frames give 10 * 3 / 60 = 0.5. After 19 frames it
    // is 0.95, still short of the load.
    EXPECT_NEAR(fade.overlay().a, 0.5f, 1e-3f);
    EXPECT_EQ(fade.overlay().r, 0);
    run_frames(e, 9);  // 19 frames: not yet dark
    EXPECT_LT(fade.overlay().a, 1.0f);
    EXPECT_EQ(e.active_scene(), "render_fade_a");

    run_frames(e, 1);  // 20 frames = 1/3 s: dark, the load takes effect at the frame's end
    EXPECT_EQ(e.active_scene(), "render_fade_b");
    EXPECT_FALSE(e.find("B").is_null());
    EXPECT_TRUE(e.find("A").is_null());
    EXPECT_FLOAT_EQ(fade.overlay().a, 1.0f);

    run_frames(e, 10);
    EXPECT_NEAR(fade.overlay().a, 0.5f, 1e-3f);
    run_frames(e, 9);
    EXPECT_TRUE(fade.active());
    run_frames(e, 1);  // 40 frames = 2/3 s
    EXPECT_FALSE(fade.active());
    EXPECT_FLOAT_EQ(fade.overlay().a, 0);
}

TEST_F(FadeRig, ASecondStartWhileFadingIsIgnored) {
    fade.start("render_fade_b", {1, 1, 1, 1}, 3);
    run_frames(e, 5);
    // Red at speed 100 would be dark within one frame, so a takeover would show in both colour and
    // timing.
    fade.start("render_fade_a", {1, 0, 0, 1}, 100);
    EXPECT_EQ(fade.overlay().r, 1);
    // Green tells the two apart, since white and red both have r = 1.
    EXPECT_EQ(fade.overlay().g, 1) << "still the first fade's colour";
    // Together with the first 5 frames this makes 20, when the first fade is dark and loads. The
    // next 20 bring it back in.
    run_frames(e, 15);
    EXPECT_EQ(e.active_scene(), "render_fade_b");
    run_frames(e, 20);
    EXPECT_FALSE(fade.active());

    // Idle again: a new fade runs.
    fade.start("render_fade_a", {0, 0, 0, 1}, 6);
    // At speed 6 the screen is dark after 1/6 s, which is 10 frames.
    run_frames(e, 10);
    EXPECT_EQ(e.active_scene(), "render_fade_a");
}

TEST_F(FadeRig, ANonPositiveValueCutsAtOnce) {
    // A speed of 0 would never darken the screen, so the load must not wait for full alpha. The
    // scene changes in the first frame and the fade is idle after the second.
    fade.start("render_fade_b", {0, 0, 0, 1}, 0);
    run_frames(e, 1);
    EXPECT_EQ(e.active_scene(), "render_fade_b");
    run_frames(e, 1);
    EXPECT_FALSE(fade.active());
}

TEST(SceneFadeWithoutSystem, FadeToSceneStillLoads) {
    Engine e;
    e.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
    // Depends on earlier fades having cleared the current pointer when their tests ended.
    ASSERT_EQ(SceneFade::current(), nullptr);
    scene_fade::fade_to_scene("render_fade_b", {0, 0, 0, 1}, 3);
    // The load is only requested here and takes effect in the next step.
    EXPECT_TRUE(e.load_pending());
    run_frames(e, 1);
    EXPECT_EQ(e.active_scene(), "render_fade_b");
}

}  // namespace
}  // namespace sp::test
