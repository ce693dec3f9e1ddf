#pragma once
// The UI canvas: an overlay drawn above the world, laid out in canvas units of a fixed
// reference resolution (default 1920 x 1080), scaled to the screen by its height and
// centred. Objects under a Canvas object are UI elements; their world positions are
// canvas units with (0, 0) at the screen centre, y up. Keep the Canvas object itself
// at the origin with scale 1.
#include <string>
#include <vector>

#include "platform/core/reflection.h"

namespace sp {

class Canvas : public Component {
    SP_COMPONENT(Canvas)
public:
    static Canvas* of(const GameObject& element);  // nearest Canvas above (or on) it
    float scale_factor() const;                     // screen pixels per canvas unit
    Vec2 canvas_to_screen(Vec3 canvas_point) const; // bottom-left pixel origin
    Vec2 screen_to_canvas(Vec2 screen) const;
    Vec2 visible_size() const;                      // canvas units across the screen

    // Scene fields: "reference_resolution" (default [1920, 1080]), "sorting_order".
    Vec2 reference_resolution{1920, 1080};
    int sorting_order = 0;
};

class Image : public Component {
    SP_COMPONENT(Image)
public:
    // Scene fields: "sprite", "color", "size" [w, h] in canvas units, "preserve_aspect".
    Sprite sprite;
    Color color{1, 1, 1, 1};
    Vec2 size{100, 100};
    bool preserve_aspect = true;
};

class Text : public Component {
    SP_COMPONENT(Text)
public:
    // Scene fields: "text", "font_size" (canvas units), "color", "size" [w, h],
    // "outline" colour (alpha 0 = none).
    std::string text;
    float font_size = 72;
    Color color{0.2f, 0.2f, 0.3f, 1};
    Vec2 size{800, 120};
    Color outline{1, 1, 1, 0};
};

// One click binding from the scene file:
//   {"object": "controller", "component": "LearnShapes_Controller",
//    "operation": "ShapeObjectClicked", "argument": "$button"}
// "argument" is optional: "$button" passes the pressed button's object; a number or a
// text is passed as it stands; {"object": "id"} passes that object.
struct ClickBinding {
    ObjectRef object;
    std::string component;
    std::string operation;
    Json argument;  // as written in the scene, validated at load
    ObjectRef argument_object;
};

class Button : public Component {
    SP_COMPONENT(Button)
public:
    bool enabled() const { return enabled_; }
    void set_enabled(bool e) { enabled_ = e; }
    // Runs the bindings in order, as a release over the button would.
    void click();
    // Hit area in canvas units: "size" if set, else the Image's or Text's size on the
    // same object; times the object's world scale.
    Vec2 hit_size() const;
    bool contains_canvas_point(Vec2 p) const;
    bool pressed() const { return pressed_; }
    void set_pressed(bool p) { pressed_ = p; }

    // Scene fields: "enabled" (default true), "size", "on_click" (list of bindings),
    // "hold_seconds" (default 0: a grown-up gesture — the press must be held this long
    // before the release clicks; the backend draws a filling ring meanwhile).
    bool enabled_ = true;
    Vec2 size_{0, 0};
    std::vector<ClickBinding> on_click;
    float hold_seconds = 0;
    double pressed_since = 0;

private:
    bool pressed_ = false;
};

template <>
struct FieldCodec<std::vector<ClickBinding>> {
    static const char* type_name() { return "bindings"; }
    static void load(std::vector<ClickBinding>& v, const Json& j, LoadContext& ctx);
    static Json save(const std::vector<ClickBinding>& v, SaveContext& ctx);
    static bool set_text(std::vector<ClickBinding>&, std::string_view) { return false; }
    static void fixup(std::vector<ClickBinding>& v, const CloneMap& m);
    static void collect_objects(const std::vector<ClickBinding>& v, std::vector<ObjectRef>& out);
};

}  // namespace sp
