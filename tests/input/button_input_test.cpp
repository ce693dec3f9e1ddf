// UI buttons: hit rects, press and click on release, what takes nothing.
#include <gtest/gtest.h>

#include "input_rig.h"

namespace sp::test {
namespace {

struct HitCase {
    const char* what;
    int screen_w, screen_h;
    Vec3 parent_scale;
    Vec3 button_scale;
    Vec2 offset;  // from the button's centre, canvas units
    bool hit;
};

class ButtonHitRect : public ::testing::TestWithParam<HitCase> {};

TEST_P(ButtonHitRect, FollowsWorldScaleAndCanvasScale) {
    const HitCase& c = GetParam();
    InputRig rig(c.screen_w, c.screen_h);
    ObjectRef panel = rig.engine.create_object("Panel", rig.canvas);
    panel->set_local_scale(c.parent_scale);
    Button& b = rig.button("B", {150, 100, 0}, {200, 100}, panel);  // world centre (150, 100) * parent scale
    b.object().set_local_scale(c.button_scale);
    Vec3 centre = b.object().position();
    Vec2 at = rig.screen_of_canvas({centre.x + c.offset.x, centre.y + c.offset.y, 0});
    EXPECT_EQ(rig.input.button_at(at) == &b, c.hit) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonHitRect,
    ::testing::Values(
        HitCase{"centre", 1920, 1080, {1, 1, 1}, {1, 1, 1}, {0, 0}, true},
        HitCase{"just inside the right edge", 1920, 1080, {1, 1, 1}, {1, 1, 1}, {99, 0}, true},
        HitCase{"just outside the right edge", 1920, 1080, {1, 1, 1}, {1, 1, 1}, {101, 0}, false},
        HitCase{"just outside the top edge", 1920, 1080, {1, 1, 1}, {1, 1, 1}, {0, 51}, false},
        HitCase{"parent scale 2 doubles the rect", 1920, 1080, {2, 2, 1}, {1, 1, 1}, {199, 99}, true},
        HitCase{"parent scale 2, outside", 1920, 1080, {2, 2, 1}, {1, 1, 1}, {201, 0}, false},
        HitCase{"parent 2 x own 0.5", 1920, 1080, {2, 2, 1}, {0.5f, 0.5f, 1}, {101, 0}, false},
        HitCase{"mirrored button keeps its size", 1920, 1080, {1, 1, 1}, {-1, 1, 1}, {99, 0}, true},
        HitCase{"720p screen, inside", 1280, 720, {1, 1, 1}, {1, 1, 1}, {99, 49}, true},
        HitCase{"720p screen, outside", 1280, 720, {1, 1, 1}, {1, 1, 1}, {101, 0}, false},
        HitCase{"4:3 screen, inside", 2048, 1536, {1, 1, 1}, {1, 1, 1}, {-99, -49}, true},
        HitCase{"4:3 screen, outside", 2048, 1536, {1, 1, 1}, {1, 1, 1}, {0, -51}, false},
        HitCase{"scaled to nothing", 1920, 1080, {1, 1, 1}, {0, 0, 1}, {0, 0}, false}));

TEST(ButtonHitRect, CanvasPixelsAtKnownScreenSizes) {
    // 720p: 720/1080 pixels per canvas unit, origin at the screen centre.
    InputRig rig(1280, 720);
    Button& b = rig.button("B", {300, -150, 0}, {60, 60});
    Vec2 centre{640 + 300 * (720.0f / 1080), 360 - 150 * (720.0f / 1080)};
    EXPECT_EQ(rig.input.button_at(centre), &b);
    EXPECT_EQ(rig.input.button_at({centre.x + 21, centre.y}), nullptr);  // 30 units = 20 px
    EXPECT_EQ(rig.input.button_at({centre.x + 19, centre.y}), &b);
}

TEST(ButtonClick, ClicksOnReleaseOverTheSameButton) {
    InputRig rig;
    ObjectRef ctl = rig.engine.create_object("Controller");
    InputProbe& p = ctl->add_component<InputProbe>();
    Button& b = rig.button("Play", {0, 0, 0}, {200, 200});
    InputRig::bind(b, ctl, "Hit");

    rig.input.pointer_down(rig.screen_of_canvas({10, 10, 0}));
    rig.frame();
    EXPECT_TRUE(b.pressed());
    EXPECT_EQ(rig.input.pressed_button(), b.gameObject());
    EXPECT_TRUE(p.calls.empty()) << "a press alone must not click";
    rig.frames(3);
    rig.input.pointer_up();
    rig.frame();
    EXPECT_FALSE(b.pressed());
    EXPECT_EQ(p.calls, std::vector<std::string>{"Hit"});
}

TEST(ButtonClick, NoClickWhenReleasedElsewhereOrChangedMeanwhile) {
    struct Case {
        const char* what;
        void (*meanwhile)(InputRig&, Button&);
    };
    const Case cases[] = {
        {"pointer slid off the button", [](InputRig& r, Button&) { r.input.pointer_move(r.screen_of_canvas({500, 0, 0})); }},
        {"slid onto another button",
         [](InputRig& r, Button&) {
             r.button("Other", {500, 0, 0}, {200, 200});
             r.input.pointer_move(r.screen_of_canvas({500, 0, 0}));
         }},
        {"button disabled while held", [](InputRig&, Button& b) { b.set_enabled(false); }},
        {"button hidden while held", [](InputRig&, Button& b) { b.object().set_active(false); }},
        {"button destroyed while held", [](InputRig& r, Button& b) { r.engine.destroy(b.gameObject()); }},
    };
    for (const Case& c : cases) {
        InputRig rig;
        ObjectRef ctl = rig.engine.create_object("Controller");
        InputProbe& p = ctl->add_component<InputProbe>();
        Button& b = rig.button("Play", {0, 0, 0}, {200, 200});
        InputRig::bind(b, ctl, "Hit");
        rig.input.pointer_down(rig.screen_of_canvas({0, 0, 0}));
        rig.frame();
        c.meanwhile(rig, b);
        rig.frame();
        rig.input.pointer_up();
        rig.frames(2);
        EXPECT_TRUE(p.calls.empty()) << c.what;
    }
}

TEST(ButtonClick, HiddenDisabledAndZeroSizeButtonsTakeNothing) {
    struct Case {
        const char* what;
        void (*make)(InputRig&, Button&);
    };
    const Case cases[] = {
        {"disabled", [](InputRig&, Button& b) { b.set_enabled(false); }},
        {"hidden itself", [](InputRig&, Button& b) { b.object().set_active(false); }},
        {"hidden parent",
         [](InputRig& r, Button& b) {
             ObjectRef panel = r.engine.create_object("Panel", r.canvas);
             b.object().set_parent(panel);
             panel->set_active(false);
         }},
        {"zero size, no image", [](InputRig&, Button& b) { b.size_ = {0, 0}; }},
        {"not under a canvas", [](InputRig&, Button& b) { b.object().set_parent({}); }},
    };
    for (const Case& c : cases) {
        InputRig rig;
        // A collider right behind the button: the touch falls through to it.
        ObjectRef behind = rig.collider("Behind", {0, 0, 0}, {4, 4});
        ObjectRef ctl = rig.engine.create_object("Controller");
        InputProbe& p = ctl->add_component<InputProbe>();
        Button& b = rig.button("B", {0, 0, 0}, {300, 300});
        InputRig::bind(b, ctl, "Hit");
        c.make(rig, b);
        rig.tap(rig.screen_of_canvas({0, 0, 0}));
        EXPECT_TRUE(p.calls.empty()) << c.what;
        EXPECT_FALSE(b.pressed()) << c.what;
        EXPECT_EQ(rig.probe(behind).count("down"), 1) << c.what << ": the touch should fall through to the world";
    }
}

TEST(ButtonClick, ButtonKeepsTheTouchFromTheWorldBehindIt) {
    InputRig rig;
    ObjectRef behind = rig.collider("Behind", {0, 0, 0}, {4, 4});
    ObjectRef ctl = rig.engine.create_object("Controller");
    InputProbe& p = ctl->add_component<InputProbe>();
    Button& b = rig.button("B", {0, 0, 0}, {100, 100});
    InputRig::bind(b, ctl, "Hit");
    rig.tap(rig.screen_of_canvas({0, 0, 0}));
    EXPECT_EQ(p.calls.size(), 1u);
    EXPECT_TRUE(rig.probe(behind).notices.empty());
}

TEST(ButtonClick, ImageOrTextSizeIsTheHitAreaWhenNoSizeIsSet) {
    InputRig rig;
    Button& with_image = rig.button("I", {-400, 0, 0}, {0, 0});
    with_image.object().add_component<Image>().size = {100, 40};
    Button& with_text = rig.button("T", {400, 0, 0}, {0, 0});
    with_text.object().add_component<Text>().size = {300, 80};
    EXPECT_EQ(rig.input.button_at(rig.screen_of_canvas({-400 + 49, 19, 0})), &with_image);
    EXPECT_EQ(rig.input.button_at(rig.screen_of_canvas({-400 + 51, 0, 0})), nullptr);
    EXPECT_EQ(rig.input.button_at(rig.screen_of_canvas({400 + 149, 39, 0})), &with_text);
    EXPECT_EQ(rig.input.button_at(rig.screen_of_canvas({400, 41, 0})), nullptr);
}

TEST(ButtonClick, TopmostButtonTakesTheTouch) {
    InputRig rig;
    rig.button("First", {0, 0, 0}, {200, 200});
    Button& later = rig.button("Later", {50, 0, 0}, {200, 200});
    Vec2 overlap = rig.screen_of_canvas({20, 0, 0});
    EXPECT_EQ(rig.input.button_at(overlap), &later) << "later in hierarchy order is on top";

    // A second canvas, later in scene order: its sorting order decides, not its place.
    ObjectRef popup = rig.engine.create_object("Popup");
    Canvas& popup_canvas = popup->add_component<Canvas>();
    popup_canvas.sorting_order = -1;
    Button& on_popup = rig.button("OnPopup", {0, 0, 0}, {200, 200}, popup);
    EXPECT_EQ(rig.input.button_at(overlap), &later) << "a lower canvas order is beneath";
    popup_canvas.sorting_order = 5;
    EXPECT_EQ(rig.input.button_at(overlap), &on_popup) << "a higher canvas order is on top";
    on_popup.set_enabled(false);
    EXPECT_EQ(rig.input.button_at(overlap), &later) << "a disabled top button lets the touch through";
}

TEST(ButtonClick, BindingArgumentsArePassed) {
    InputRig rig;
    ObjectRef ctl = rig.engine.create_object("Controller");
    InputProbe& p = ctl->add_component<InputProbe>();
    ObjectRef other = rig.engine.create_object("Other");
    Button& b = rig.button("Shape_3", {0, 0, 0}, {200, 200});
    InputRig::bind(b, ctl, "HitWith", "$button");
    InputRig::bind(b, ctl, "Amount", 2.5);
    InputRig::bind(b, ctl, "Say", "hello");
    b.on_click.push_back({ctl, "InputProbe", "HitWith", Json{{"object", "other"}}, other});
    rig.tap(rig.screen_of_canvas({0, 0, 0}));
    ASSERT_EQ(p.calls, (std::vector<std::string>{"HitWith", "Amount", "Say", "HitWith"}));
    EXPECT_EQ(p.last_number, 2.5f);
    EXPECT_EQ(p.last_text, "hello");
    EXPECT_EQ(p.last_object, other);

    // "$button" is the pressed button's own object.
    p.calls.clear();
    b.on_click.resize(1);
    rig.tap(rig.screen_of_canvas({0, 0, 0}));
    EXPECT_EQ(p.last_object, b.gameObject());
}

TEST(ButtonClick, BindingToADestroyedObjectIsSkipped) {
    InputRig rig;
    ObjectRef gone = rig.engine.create_object("Gone");
    gone->add_component<InputProbe>();
    ObjectRef ctl = rig.engine.create_object("Controller");
    InputProbe& p = ctl->add_component<InputProbe>();
    Button& b = rig.button("B", {0, 0, 0}, {200, 200});
    InputRig::bind(b, gone, "Hit");
    InputRig::bind(b, ctl, "Hit");
    rig.engine.destroy(gone);
    rig.frame();
    rig.tap(rig.screen_of_canvas({0, 0, 0}));
    EXPECT_EQ(p.calls, std::vector<std::string>{"Hit"});
}

TEST(ButtonClick, HoldSecondsMustPassBeforeTheReleaseClicks) {
    struct Case {
        int held_frames;
        bool clicks;
    };
    // 1 s at 60 fps: the press is in frame 1, a release 60 frames later is 1 s after it.
    const Case cases[] = {{1, false}, {30, false}, {59, false}, {60, true}, {120, true}};
    for (const Case& c : cases) {
        InputRig rig;
        ObjectRef ctl = rig.engine.create_object("Controller");
        InputProbe& p = ctl->add_component<InputProbe>();
        Button& b = rig.button("Review", {0, 0, 0}, {200, 200});
        b.hold_seconds = 1.0f;
        InputRig::bind(b, ctl, "Hit");
        rig.input.pointer_down(rig.screen_of_canvas({0, 0, 0}));
        rig.frame();
        EXPECT_DOUBLE_EQ(b.pressed_since, rig.engine.time());
        rig.frames(c.held_frames - 1);
        rig.input.pointer_up();
        rig.frame();
        EXPECT_EQ(p.calls.size(), c.clicks ? 1u : 0u) << "held " << c.held_frames << " frames";
    }
}

TEST(ButtonClick, ACancelledPressLetsGoWithoutAClick) {
    InputRig rig;
    ObjectRef ctl = rig.engine.create_object("Controller");
    InputProbe& p = ctl->add_component<InputProbe>();
    Button& b = rig.button("Play", {0, 0, 0}, {200, 200});
    InputRig::bind(b, ctl, "Hit");
    rig.input.pointer_down(rig.screen_of_canvas({0, 0, 0}));
    rig.frame();
    ASSERT_TRUE(b.pressed());
    rig.input.pointer_cancel();
    rig.frame();
    EXPECT_FALSE(b.pressed());
    EXPECT_TRUE(rig.input.pressed_button().is_null());
    EXPECT_TRUE(p.calls.empty());
    rig.tap(rig.screen_of_canvas({0, 0, 0}));  // the next touch is a touch like any other
    EXPECT_EQ(p.calls, std::vector<std::string>{"Hit"});
}

// Twenty quick taps on "next": the first asks for the load, and the button (also its copy
// in the scene that came in) takes no press until the load has been in for a moment.
TEST(ButtonClick, AButtonWhoseLoadRunsTakesNoMorePresses) {
    InputRig rig;
    rig.engine.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
    ASSERT_FALSE(rig.engine.load_scene_now("input_reload"));
    InputProbe::loads_asked = 0;
    bool gate_open = false;
    rig.engine.set_load_gate([&] { return gate_open; });
    const Vec2 next = rig.screen_of_canvas({0, 0, 0}), home = rig.screen_of_canvas({500, 0, 0});

    rig.tap(next);
    EXPECT_EQ(InputProbe::loads_asked, 1);
    for (int i = 0; i < 5; ++i) rig.tap(next);  // the load waits at its gate: still running
    EXPECT_EQ(InputProbe::loads_asked, 1);
    gate_open = true;
    for (int i = 0; i < 20; ++i) rig.tap(next);  // 40 frames: inside the settle time
    EXPECT_EQ(InputProbe::loads_asked, 1);
    EXPECT_FALSE(rig.engine.load_pending());

    rig.tap(home);  // another button of the new scene is not held back
    Ref<InputProbe> probe = find("Controller")->get_component<InputProbe>();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"Say"});

    rig.frames(static_cast<int>(InputSystem::kLoadSettle * 60));
    rig.tap(next);
    EXPECT_EQ(InputProbe::loads_asked, 2) << "once the load has settled the button works again";
}

}  // namespace
}  // namespace sp::test
