// Sparkle bursts: how many, where from, how they move and when they die.
#include <gtest/gtest.h>

#include "platform/render/particle_system.h"
#include "render_probe.h"

namespace sp::test {
namespace {

TEST(ParticleSystem, BurstFliesOutAndExpires) {
    Engine e;
    ObjectRef parent = e.create_object("Pieces");
    parent->set_position({2, 1, 0});
    ObjectRef o = e.create_object("Spark", parent);
    // Added to the parent's (2, 1, 0), this puts the object at (3, 1, 0) in the world.
    o->set_local_position({1, 0, 0});
    ParticleSystem& ps = o->add_component<ParticleSystem>();
    ps.count = 24;
    ps.lifetime = 0.5f;
    ps.speed = 3;
    // A frame without play() shows that the system does not start by itself.
    run_frames(e, 1);
    EXPECT_FALSE(ps.is_playing());

    ps.play();
    ASSERT_EQ(ps.particles().size(), 24u);
    for (const auto& p : ps.particles()) {
        EXPECT_EQ(p.position, (Vec3{3, 1, 0})) << "born at the object's world position";
        // Lifetime and speed are checked as upper limits, since a particle may get less than the
        // configured value. At birth its alpha is full.
        EXPECT_LE(p.lifetime, 0.5f);
        EXPECT_LE(p.velocity.length(), 3.0f + 1e-4f);
        EXPECT_FLOAT_EQ(p.alpha(), 1.0f);
    }
    run_frames(e, 12);  // 0.2 s
    // Without this check, the loop below would pass on an empty list.
    ASSERT_FALSE(ps.particles().empty());
    float spread = 0;
    for (const auto& p : ps.particles()) {
        float d = distance(p.position, {3, 1, 0});
        // At no more than 3 units per second, a particle gets at most 0.6 units away in 0.2 s.
        EXPECT_LE(d, 3.0f * 0.2f + 1e-3f);
        spread += d;
        EXPECT_NEAR(p.age, 0.2f, 1e-4f);
        EXPECT_LT(p.alpha(), 1.0f);
    }
    EXPECT_GT(spread, 0) << "particles move";
    run_frames(e, 18);  // 0.5 s in all: every lifetime is over
    EXPECT_TRUE(ps.particles().empty());
    EXPECT_FALSE(ps.is_playing());
}

TEST(ParticleSystem, BurstsAddUpToABound) {
    Engine e;
    ParticleSystem& ps = e.create_object("Spark")->add_component<ParticleSystem>();
    ps.count = 24;
    ps.play();
    ps.play();
    EXPECT_EQ(ps.particles().size(), 48u) << "a second burst adds to the first";
    // These bursts ask for 500 * 24 = 12000 more particles, far past the limit checked below.
    for (int i = 0; i < 500; ++i) ps.play();
    EXPECT_LE(ps.particles().size(), 2000u);
    ps.count = 0;
    ParticleSystem& none = e.create_object("Empty")->add_component<ParticleSystem>();
    // A burst of zero particles must leave the system idle, not playing with nothing to show.
    none.count = 0;
    none.play();
    EXPECT_FALSE(none.is_playing());
}

TEST(ParticleSystem, GravityPullsDown) {
    Engine e;
    ParticleSystem& ps = e.create_object("Spark")->add_component<ParticleSystem>();
    ps.gravity = 10;
    ps.play();
    run_frames(e, 1);
    std::vector<float> vy;
    for (const auto& p : ps.particles()) vy.push_back(p.velocity.y);
    // Six frames of 1/60 s at gravity 10 take 1.0 off the vertical velocity, whatever it was
    // before.
    run_frames(e, 6);  // 0.1 s
    // Velocities are paired by index, so a particle that died in between would shift the pairs or
    // run past the end of the list.
    ASSERT_EQ(ps.particles().size(), vy.size());
    for (std::size_t i = 0; i < vy.size(); ++i) EXPECT_NEAR(ps.particles()[i].velocity.y, vy[i] - 1.0f, 1e-3f);
}

TEST(ParticleSystem, SameSeedSameBurst) {
    // A new engine for each call leaves the seed as the one thing that differs between runs.
    auto burst = [](std::uint64_t seed) {
        Engine e;
        e.seed(seed);
        ParticleSystem& ps = e.create_object("Spark")->add_component<ParticleSystem>();
        ps.play();
        run_frames(e, 3);
        std::vector<float> xs;
        for (const auto& p : ps.particles()) xs.push_back(p.position.x);
        return xs;
    };
    EXPECT_EQ(burst(7), burst(7));
    // A second seed shows that the seed really reaches the burst, which a fixed pattern would not.
    EXPECT_NE(burst(7), burst(8));
}

TEST(ParticleSystem, PlayOnStartAndCopiesStartEmpty) {
    Engine e;
    e.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
    auto err = e.load_scene_now("render_ui");
    ASSERT_FALSE(err) << *err;
    Ref<ParticleSystem> spark = e.find("Spark")->get_component<ParticleSystem>();
    ASSERT_TRUE(spark);
    // No frame has run yet, so the burst must come from loading the scene itself.
    EXPECT_EQ(spark->particles().size(), 12u) << "play_on_start bursts in the start step";

    ObjectRef copy = e.instantiate(e.find("Spark"), {5, 5, 0});
    EXPECT_TRUE(copy->get_component<ParticleSystem>()->particles().empty()) << "a copy carries no sparks";
}

}  // namespace
}  // namespace sp::test
