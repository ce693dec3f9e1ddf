#pragma once
// The sort-it-out scene opened from the menu scene, with helpers to find its rows and
// pictures and to drag pictures about.
#include <algorithm>
#include <string>
#include <vector>

#include "common/Config.h"
#include "learn_shapes/ShapeObject.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/render/camera.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"
#include "sort_it_out/Controller_SortItOut.h"
#include "sort_it_out/MatchObj.h"
#include "support/game_fixture.h"

// Level timeline, in seconds after the scene has loaded.
constexpr double kFlyInEnd = 3.3;
constexpr double kPopInEnd = kFlyInEnd + 9 * 0.2;

class SortItOutTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Config::AdShowIndex = 0;
        open("SortItOut");
    }

    // Runs until the pop-in has ended and every picture is on the tray or waiting.
    void run_to_play() { game().run_seconds(kPopInEnd + 0.1); }

    sp::ObjectRef shape(int row) { return obj("Controller_SortItOut.ShapeObjects[" + std::to_string(row - 1) + "]"); }
    sp::ObjectRef picture(int row, int j) {
        return obj("Controller_SortItOut.Shape_" + std::to_string(row) + "_Match[" + std::to_string(j) + "]");
    }
    std::vector<sp::ObjectRef> all_pictures() {
        std::vector<sp::ObjectRef> out;
        for (int row = 1; row <= 3; ++row)
            for (int j = 0; j < 3; ++j) out.push_back(picture(row, j));
        return out;
    }
    static MatchObj& match(sp::ObjectRef p) { return *p->get_component<MatchObj>().operator->(); }
    static std::string sprite_of(sp::ObjectRef o) { return o->get_component<sp::SpriteRenderer>()->sprite.name(); }
    static sp::BoxCollider2D& collider(sp::ObjectRef o) { return *o->get_component<sp::BoxCollider2D>().operator->(); }
    static int row_of(sp::ObjectRef p) { return p->name()[6] - '0'; }

    // Waiting pictures sit far right of the screen, out of reach.
    static bool waiting(sp::ObjectRef p) { return p->local_position().x >= 20; }
    // On the tray and free to be picked up.
    bool on_tray(sp::ObjectRef p) {
        return !waiting(p) && p->local_position().y < -1 && collider(p).enabled() &&
               collider(p).size() == sp::Vec2{1.9f, 1.9f};
    }
    sp::ObjectRef first_on_tray(int row) {
        for (int j = 0; j < 3; ++j)
            if (on_tray(picture(row, j))) return picture(row, j);
        return {};
    }
    sp::ObjectRef any_on_tray() {
        for (int row = 1; row <= 3; ++row)
            if (auto p = first_on_tray(row)) return p;
        return {};
    }

    sp::Vec2 screen_of(sp::Vec3 world) {
        sp::Vec3 s = sp::Camera::main()->world_to_screen(world);
        return {s.x, s.y};
    }
    // Drags the picture onto the target's centre and runs until the release.
    void drag_onto(sp::ObjectRef p, sp::ObjectRef target) {
        ASSERT_TRUE(game().drag(p, target, 0.5));
        finish_input();
    }
    // Drags the picture to a world point and runs until the release.
    void drag_to(sp::ObjectRef p, sp::Vec3 world) {
        ASSERT_TRUE(game().down(p));
        game().move_to(screen_of(world));
        game().move_to(screen_of(world));
        game().up();
        finish_input();
    }
    void finish_input() { game().run_frames(static_cast<int>(game().scheduled_input_frames())); }

    int count_of_clips_in(const sp::Array<sp::AudioClip>& clips) {
        int n = 0;
        for (const std::string& c : game().clips())
            n += std::any_of(clips.begin(), clips.end(), [&](const sp::AudioClip& a) { return a.name() == c; });
        return n;
    }
    int scene_loads(const std::string& name) {
        int n = 0;
        for (const auto& e : game().events_of("scene")) n += e["name"] == name;
        return n;
    }
    int warnings() { return static_cast<int>(game().events_of("warning").size()); }
};
