#pragma once
// A puzzle scene opened from the menu's start-up scene, with handles on its pieces.
#include <cmath>
#include <functional>
#include <string>

#include "common/Config.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/render/sprite_renderer.h"
#include "puzzles/PartScript.h"
#include "puzzles/Puzzles_Controller.h"
#include "support/game_fixture.h"

class PuzzleFixture : public GameFixture {
protected:
    static constexpr double kFrame = 1.0 / 60;

    // Opens the puzzle and runs until its pieces have scattered and can be dragged.
    void open_ready(const std::string& scene) {
        open(scene);
        game().run_seconds(2.05);
    }
    sp::ObjectRef piece(int n) { return obj("piece" + std::to_string(n)); }
    sp::ObjectRef target(int n) { return obj("piece" + std::to_string(n) + "_T"); }
    sp::Ref<PartScript> part(int n) { return piece(n)->get_component<PartScript>(); }
    sp::Ref<Puzzles_Controller> controller() { return obj("PuzzleController")->get_component<Puzzles_Controller>(); }
    static bool collider_on(sp::ObjectRef o) { return o->get_component<sp::BoxCollider2D>()->enabled(); }
    double now() { return engine().time(); }

    // Drags a piece onto an object and runs the frames of the drag.
    void drag_piece(int n, sp::ObjectRef onto, double seconds = 0.5) {
        ASSERT_TRUE(game().drag(piece(n), onto, seconds));
        game().run_frames(static_cast<int>(game().scheduled_input_frames()));
    }
    void solve_all() {
        for (int n = 1; n <= 4; ++n) drag_piece(n, target(n));
    }

    // Runs frame by frame until pred holds; returns the game time of that frame, or NaN
    // when it did not hold within max_seconds.
    double run_until(const std::function<bool()>& pred, double max_seconds) {
        const double end = now() + max_seconds;
        while (now() < end) {
            game().run_frames(1);
            if (pred()) return now();
        }
        return std::nan("");
    }
    // Game time of the first log line with this text, or NaN.
    double log_time(const std::string& text) {
        for (const auto& e : game().events_of("log"))
            if (e.value("text", "") == text) return e["t"].get<double>();
        return std::nan("");
    }
    bool played_any_of(const std::string& prefix, std::string* name = nullptr) {
        // Encouragement and praise clips are asked for by index, so tests know them by id.
        for (const auto& c : game().clips()) {
            for (const auto& [id, asset] : engine().assets().clips())
                if (asset.name == c && id.rfind(prefix, 0) == 0) {
                    if (name) *name = c;
                    return true;
                }
        }
        return false;
    }
};
