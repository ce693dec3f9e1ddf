#pragma once
// A seeded headless game opened on the learn-shapes scene, with the lookups the
// learn-shapes tests share.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "learn_shapes/LearnShapes_Controller.h"
#include "platform/backend/headless/headless_game.h"
#include "platform/render/ui.h"
#include "platform/tween/tween.h"

class LearnShapesTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kSeed = 20240611;

    void SetUp() override {
        game = std::make_unique<sp::headless::HeadlessGame>(
            sp::headless::Options{.asset_root = SHAPEPLAY_ASSET_DIR, .seed = kSeed, .test_ads = true});
        ASSERT_FALSE(game->error()) << *game->error();
        ASSERT_FALSE(game->start("InitialisingScene"));
        game->clear_events();
        game->engine().load_scene("LearnShapes");
        game->run_frames(1);
        ASSERT_EQ(sp::active_scene_name(), "LearnShapes");
        opened_at = sp::game_time();
    }

    void TearDown() override {
        if (HasFailure()) std::printf("seed: %llu\n", static_cast<unsigned long long>(kSeed));
    }

    LearnShapes_Controller& controller() {
        return *static_cast<LearnShapes_Controller*>(
            game->engine().first_component(sp::type_info_of<LearnShapes_Controller>()));
    }
    sp::ObjectRef obj(const std::string& spec) {
        std::string err;
        sp::ObjectRef r = game->object(spec, &err);
        EXPECT_TRUE(r.alive()) << spec << ": " << err;
        return r;
    }
    sp::ObjectRef shape() { return obj("LearnShapes_Controller.Shape"); }
    sp::ObjectRef picture(int i) { return obj("LearnShapes_Controller.Shapeobjects[" + std::to_string(i) + "]"); }
    sp::ObjectRef marker(int i) { return obj("LearnShapes_Controller.TargetTransforms[" + std::to_string(i) + "]"); }
    sp::ObjectRef hiding_point() { return obj("LearnShapes_Controller.InitialTransform"); }
    int field_int(const std::string& name) { return game->get_field("LearnShapes_Controller." + name)->get<int>(); }
    int temp_count() { return static_cast<int>(game->get_field("LearnShapes_Controller.Temp")->size()); }
    std::string shown_sprite(sp::ObjectRef o) { return o->get_component<sp::Image>()->sprite.name(); }
    std::string label_text() { return obj("LearnShapes_Controller.Shapetext/#0")->get_component<sp::Text>()->text; }
    int sparkles() {
        int n = 0;
        game->engine().for_each_object([&](sp::GameObject& g) { n += g.name() == "ShowerPrefab" && g.active_self(); });
        return n;
    }

    // Runs until `seconds` after the scene opened.
    void run_until(double seconds) {
        while (sp::game_time() - opened_at < seconds - 1e-6) game->run_frames(1);
    }
    void run_for(double seconds) { game->run_seconds(seconds); }

    // A tap takes two frames: the click happens in the second.
    void tap(sp::ObjectRef o) {
        ASSERT_TRUE(game->tap(o));
        game->run_frames(2);
    }

    // One browsing step from an idle scene, run to its end.
    void press_and_finish(const char* button) {
        ASSERT_TRUE(game->call(std::string("LearnShapes_Controller.") + button));
        run_for(3.2);
    }

    static bool near(sp::Vec3 a, sp::Vec3 b, float tol = 0.5f) { return sp::distance(a, b) <= tol; }

    std::unique_ptr<sp::headless::HeadlessGame> game;
    double opened_at = 0;
};
