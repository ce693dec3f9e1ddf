#pragma once
// A bare engine with the input system, a camera and a canvas, for pointer tests.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/input/pointer.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/ui.h"

namespace sp::test {

// Records every pointer notice and every bound call it receives.
class InputProbe : public Component {
    SP_COMPONENT(InputProbe)
public:
    struct Notice {
        std::string kind;
        std::uint64_t frame;
        Vec2 pointer;
        bool after_start;  // the probe's start step had run
    };
    void on_touch_down() override { record("down"); }
    void on_drag() override { record("drag"); }
    void on_release() override { record("release"); }
    void on_cancel() override { record("cancel"); }

    void Hit() { calls.push_back("Hit"); }
    void HitWith(ObjectRef o) { calls.push_back("HitWith"); last_object = o; }
    void Amount(float v) { calls.push_back("Amount"); last_number = v; }
    void Say(std::string s) { calls.push_back("Say"); last_text = s; }
    // Asks for a scene load, as a "next level" button does; counted across loads.
    void Load(std::string scene) {
        ++loads_asked;
        Engine::get().load_scene(scene);
    }
    static inline int loads_asked = 0;

    int count(const std::string& kind) const {
        int n = 0;
        for (const Notice& x : notices) n += x.kind == kind;
        return n;
    }

    std::vector<Notice> notices;
    // Every probe's notices as "object:kind", readable after the probe's object is gone.
    static inline std::vector<std::string> journal;
    std::vector<std::string> calls;
    ObjectRef last_object;
    float last_number = 0;
    std::string last_text;
    // Something a notice does to its own object (destroy, hide), set by a test.
    std::string on_down_action;

private:
    void record(const char* kind) {
        notices.push_back({kind, Engine::get().frame(), pointer_position(), started()});
        journal.push_back(object().name() + ":" + kind);
        if (std::string(kind) == "down" && on_down_action == "destroy") Engine::get().destroy(gameObject());
    }
};

struct InputRig {
    Engine engine;
    InputSystem input{engine};
    ObjectRef camera, canvas;
    static constexpr float kDt = 1.0f / 60;

    explicit InputRig(int w = 1920, int h = 1080) {
        InputProbe::journal.clear();
        screen::set_size(w, h);
        engine.add_system(&input);
        camera = engine.create_object("Main Camera");
        camera->set_position({0, 0, -10});
        camera->add_component<Camera>().set_orthographic_size(5);
        canvas = engine.create_object("Canvas");
        canvas->add_component<Canvas>();
    }
    ~InputRig() {
        engine.remove_system(&input);
        screen::set_size(1920, 1080);
    }

    // A UI button at a canvas position with a hit size, bound to probe.op(argument).
    Button& button(const std::string& name, Vec3 at, Vec2 size, ObjectRef parent = {}) {
        ObjectRef o = engine.create_object(name, parent.is_null() ? canvas : parent);
        o->set_local_position(at);
        Button& b = o->add_component<Button>();
        b.size_ = size;
        return b;
    }
    static void bind(Button& b, ObjectRef target, std::string op, Json arg = {}) {
        b.on_click.push_back({target, "InputProbe", std::move(op), std::move(arg), {}});
    }
    // A world object with a collider (and a sprite renderer when order is given).
    ObjectRef collider(const std::string& name, Vec3 at, Vec2 size, std::optional<int> order = {}) {
        ObjectRef o = engine.create_object(name);
        o->set_position(at);
        o->add_component<BoxCollider2D>().set_size(size);
        if (order) o->add_component<SpriteRenderer>().sorting_order = *order;
        o->add_component<InputProbe>();
        return o;
    }
    InputProbe& probe(ObjectRef o) { return *o->get_component<InputProbe>().get(); }

    Vec2 screen_of_world(Vec3 w) { return Camera::main()->world_to_screen(w).xy(); }
    Vec2 screen_of_canvas(Vec3 c) { return canvas->get_component<Canvas>()->canvas_to_screen(c); }

    void frame() { engine.step(kDt); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void tap(Vec2 at) {
        input.pointer_down(at);
        frame();
        input.pointer_up();
        frame();
    }
};

}  // namespace sp::test
