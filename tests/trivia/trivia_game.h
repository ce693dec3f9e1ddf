/*
 * Opens the trivia scene with a fixed seed and answers questions about it by reading the live
 * controller, so the lookups keep working after the scene reloads. Time moves only when a helper
 * or a test runs frames. A test usually calls wait_touchable, picks an object with right_answer or
 * wrong_answer, and passes it to touch. The count of right answers is static, so it is reset on
 * both sides of a test.
 */
#pragma once
// A seeded headless game opened on the trivia scene, with the lookups the trivia
// tests share.
#include <gtest/gtest.h>

#include <string>

#include "platform/backend/headless/headless_game.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/sprite_renderer.h"
#include "support/game_fixture.h"
#include "trivia/Controller_Triva.h"
#include "trivia/TrivaObject.h"

class TriviaTest : public GameFixture {
protected:
    std::uint64_t seed() const override { return 4711; }
    sp::headless::Options options() const override {
        sp::headless::Options o = GameFixture::options();
        o.test_ads = true;
        return o;
    }

    void SetUp() override {
        GameFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before the game is used.
        if (HasFatalFailure()) return;
        TrivaObject::TrivaIndex = 0;
        // Cleared before the scene opens, so events from the opening itself stay visible to the
        // test.
        game().clear_events();
        open("Triva");
        opened_at = sp::game_time();
    }

    void TearDown() override {
        TrivaObject::TrivaIndex = 0;
        GameFixture::TearDown();
    }

    Controller_Triva& controller() {
        // Looked up on each call because a reload replaces the controller; the trivia scene must
        // be open.
        return *static_cast<Controller_Triva*>(engine().first_component(sp::type_info_of<Controller_Triva>()));
    }
    int answers() { return controller().ShapeObjects.count(); }
    sp::ObjectRef answer(int i) { return controller().ShapeObjects.at(static_cast<std::size_t>(i)); }
    bool collider_on(sp::ObjectRef o) { return o->get_component<sp::BoxCollider2D>()->enabled(); }
    bool any_collider_on() {
        for (int i = 0; i < answers(); ++i)
            if (collider_on(answer(i))) return true;
        return false;
    }
    bool all_colliders_on() {
        for (int i = 0; i < answers(); ++i)
            if (!collider_on(answer(i))) return false;
        // True for an empty list too; wait_touchable is still held back then, because right_answer
        // finds nothing.
        return true;
    }
    std::string question() { return controller().QuestionShape->text; }
    // The answer object the shown question asks for (null while it is being typed).
    sp::ObjectRef right_answer() {
        for (int i = 0; i < answers(); ++i)
            if (answer(i)->name() == question()) return answer(i);
        return {};
    }
    sp::ObjectRef wrong_answer(int skip = 0) {
        // skip goes down only on wrong names, since && stops at the right one. With skip = 1 the
        // first wrong object is passed over and the second returned.
        for (int i = 0; i < answers(); ++i)
            if (answer(i)->name() != question() && skip-- == 0) return answer(i);
        return {};
    }

    // Runs until a complete question is on screen and the answers take touches.
    void wait_touchable() {
        for (int f = 0; f < 600; ++f) {
            if (all_colliders_on() && right_answer().alive()) return;
            game().run_frames(1);
        }
        // 600 frames are 10 s at 60 a second. FAIL leaves only this helper, so a caller that must
        // stop checks HasFatalFailure itself.
        FAIL() << "no touchable question after 10 s";
    }
    template <class Pred>
    bool run_until(Pred done, int max_frames = 900) {
        // The condition is tested before a frame runs, so one that already holds costs no time.
        for (int f = 0; f < max_frames; ++f) {
            if (done()) return true;
            game().run_frames(1);
        }
        return done();
    }
    // A touch goes down in the next frame; the release follows in the one after.
    void touch(sp::ObjectRef o) {
        ASSERT_TRUE(game().tap(o));
        game().run_frames(1);
    }
    float clip_length(const std::string& name) {
        for (const auto& [id, clip] : engine().assets().clips())
            if (clip.name == name) return clip.length;
        // No clip of that name; a negative value cannot be mistaken for a length.
        return -1;
    }

    std::string last_clip() {
        std::vector<std::string> c = game().clips();
        return c.empty() ? std::string() : c.back();
    }

    double opened_at = 0;
};
