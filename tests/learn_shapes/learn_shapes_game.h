/*
 * Opens a fresh scene for each test and reaches its controller by text paths such as
 * LearnShapes_Controller.Shape, so objects and fields are looked up by name while the game runs.
 * SetUp loads the scene and notes the game time; run_until counts from that moment, while run_for
 * counts from the present one. Input goes through tap or press_and_finish, which also run the
 * frames that the input needs.
 */
#pragma once
// A seeded headless game opened on the learn-shapes scene, with the lookups the
// learn-shapes tests share.
#include <gtest/gtest.h>

#include <string>

#include "learn_shapes/LearnShapes_Controller.h"
#include "platform/backend/headless/headless_game.h"
#include "platform/render/ui.h"
#include "platform/tween/tween.h"
#include "support/game_fixture.h"

class LearnShapesTest : public GameFixture {
protected:
    std::uint64_t seed() const override { return 20240611; }
    sp::headless::Options options() const override {
        sp::headless::Options o = GameFixture::options();
        o.test_ads = true;
        return o;
    }

    void SetUp() override {
        GameFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before the game is used.
        if (HasFatalFailure()) return;
        game().clear_events();
        open("LearnShapes");
        opened_at = sp::game_time();
    }

    sp::ObjectRef shape() { return obj("LearnShapes_Controller.Shape"); }
    sp::ObjectRef picture(int i) { return obj("LearnShapes_Controller.Shapeobjects[" + std::to_string(i) + "]"); }
    sp::ObjectRef marker(int i) { return obj("LearnShapes_Controller.TargetTransforms[" + std::to_string(i) + "]"); }
    sp::ObjectRef hiding_point() { return obj("LearnShapes_Controller.InitialTransform"); }
    int field_int(const std::string& name) { return game().get_field("LearnShapes_Controller." + name)->get<int>(); }
    int temp_count() { return static_cast<int>(game().get_field("LearnShapes_Controller.Temp")->size()); }
    std::string shown_sprite(sp::ObjectRef o) { return o->get_component<sp::Image>()->sprite.name(); }
    std::string label_text() { return obj("LearnShapes_Controller.Shapetext/#0")->get_component<sp::Text>()->text; }
    int sparkles() {
        int n = 0;
        // Adds one for each match whose own active flag is set; a hidden parent does not lower the
        // count.
        engine().for_each_object([&](sp::GameObject& g) { n += g.name() == "ShowerPrefab" && g.active_self(); });
        return n;
    }

    // Runs until `seconds` after the scene opened.
    void run_until(double seconds) {
        while (sp::game_time() - opened_at < seconds - 1e-6) game().run_frames(1);
    }
    void run_for(double seconds) { game().run_seconds(seconds); }

    // A tap takes two frames: the click happens in the second.
    void tap(sp::ObjectRef o) {
        // A failed tap returns from this helper before any frame runs, but the calling test
        // carries on.
        ASSERT_TRUE(game().tap(o));
        game().run_frames(2);
    }

    // One browsing step from an idle scene, run to its end.
    void press_and_finish(const char* button) {
        ASSERT_TRUE(game().call(std::string("LearnShapes_Controller.") + button));
        run_for(3.2);
    }

    static bool near(sp::Vec3 a, sp::Vec3 b, float tol = 0.5f) { return sp::distance(a, b) <= tol; }

    std::string last_clip() {
        std::vector<std::string> c = game().clips();
        return c.empty() ? std::string() : c.back();
    }

    double opened_at = 0;
};
