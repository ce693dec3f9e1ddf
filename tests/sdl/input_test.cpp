// SDL mouse and touch events, pushed through SDL's queue into the pointer handling,
// reach the engine as touch notices on colliders and button clicks.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/backend/sdl/pointer_events.h"
#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/input/pointer.h"
#include "sdl_test_support.h"

using namespace sdltest;

// Counts what the pointer did to its object, and the button's clicks.
class SdlProbe : public sp::Component {
    SP_COMPONENT(SdlProbe)
public:
    void on_touch_down() override { ++downs; }
    void on_drag() override { ++drags; }
    void on_release() override { ++releases; }
    void on_cancel() override { ++cancels; }
    void Clicked() { ++clicks; }
    int downs = 0, drags = 0, releases = 0, cancels = 0, clicks = 0;
};
SP_REGISTER(SdlProbe)
void SdlProbe::reflect(sp::TypeBuilder<SdlProbe>& t) { t.op("Clicked", &SdlProbe::Clicked); }

namespace {

// Window 320 x 180 drawn at 640 x 360 output pixels (a high-DPI screen). The red
// collider box is at output pixel (176, 180) — window (88, 90); the green button at
// (453, 180) — window (227, 90).
constexpr float kBoxX = 88, kButtonX = 227, kMidY = 90;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        platform = make_platform(640, 360);
        auto err = platform->engine().load_scene_now("sdl_input");
        ASSERT_FALSE(err) << *err;
        probe = platform->engine().find("Probe")->get_component<SdlProbe>().get();
        ASSERT_NE(probe, nullptr);
        pointer = std::make_unique<sp::sdl::PointerEvents>(platform->input());
        pointer->set_sizes(320, 180, 640, 360);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        pointer.reset();
        platform.reset();
        SDL_Quit();
    }

    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void mouse(Uint32 type, float x, float y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0, Uint8 clicks = 1) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = which;
            e.motion.x = static_cast<Sint32>(x);
            e.motion.y = static_cast<Sint32>(y);
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.which = which;
            e.button.button = button;
            e.button.clicks = clicks;
            e.button.x = static_cast<Sint32>(x);
            e.button.y = static_cast<Sint32>(y);
        }
        push(e);
    }
    // Finger coordinates are 0..1 of the window.
    void finger(Uint32 type, float x, float y, SDL_FingerID id = 1, SDL_TouchID touch = 7) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = touch;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / window_w;
        e.tfinger.y = y / window_h;
        push(e);
    }
    // Drains SDL's queue into the pointer, then runs one frame.
    void frame(bool blocked = false) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) pointer->handle(e, blocked);
        platform->engine().step(1.0f / 60);
    }

    float window_w = 320, window_h = 180;
    std::unique_ptr<sp::Platform> platform;
    SdlProbe* probe = nullptr;
    std::unique_ptr<sp::sdl::PointerEvents> pointer;
};

TEST_F(InputTest, MouseClicksButtonAndDragsCollider) {
    mouse(SDL_MOUSEBUTTONDOWN, kButtonX, kMidY, SDL_BUTTON_LEFT, 0, 2);  // a quick tap says clicks=2
    frame();
    sp::Vec2 at = platform->input().position();
    EXPECT_NEAR(at.x, 454, 1) << "window units scale to output pixels";
    EXPECT_NEAR(at.y, 180, 1) << "origin at the bottom-left";
    EXPECT_TRUE(platform->input().held());
    mouse(SDL_MOUSEBUTTONUP, kButtonX, kMidY);
    frame();
    EXPECT_EQ(probe->clicks, 1);
    EXPECT_FALSE(platform->input().held());

    mouse(SDL_MOUSEBUTTONDOWN, kBoxX, kMidY);
    frame();
    EXPECT_EQ(probe->downs, 1);
    mouse(SDL_MOUSEMOTION, kBoxX + 30, kMidY - 10);
    frame();
    EXPECT_NEAR(platform->input().position().x, 236, 1);
    EXPECT_NEAR(platform->input().position().y, 200, 1);
    EXPECT_GE(probe->drags, 1);
    mouse(SDL_MOUSEBUTTONUP, kBoxX + 30, kMidY - 10);
    frame();
    EXPECT_EQ(probe->releases, 1);
    EXPECT_EQ(probe->clicks, 1);
}

TEST_F(InputTest, FirstFingerOnlyAndNoDoubleCounting) {
    finger(SDL_FINGERDOWN, kBoxX, kMidY, 1);
    frame();
    EXPECT_EQ(probe->downs, 1);
    EXPECT_NEAR(platform->input().position().x, 176, 1);

    // A second finger on the button, and the mouse SDL makes up from the touch: ignored.
    finger(SDL_FINGERDOWN, kButtonX, kMidY, 2);
    mouse(SDL_MOUSEBUTTONDOWN, kButtonX, kMidY, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    frame();
    finger(SDL_FINGERUP, kButtonX, kMidY, 2);
    mouse(SDL_MOUSEBUTTONUP, kButtonX, kMidY, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    frame();
    EXPECT_EQ(probe->clicks, 0);
    EXPECT_EQ(probe->releases, 0) << "the first finger still holds";
    EXPECT_TRUE(platform->input().held());

    finger(SDL_FINGERMOTION, kBoxX + 10, kMidY, 1);
    frame();
    EXPECT_NEAR(platform->input().position().x, 196, 1);
    finger(SDL_FINGERUP, kBoxX + 10, kMidY, 1);
    frame();
    EXPECT_EQ(probe->releases, 1);
    EXPECT_EQ(probe->downs, 1);

    // The touch SDL makes up from a mouse click does not count on top of the click.
    mouse(SDL_MOUSEBUTTONDOWN, kButtonX, kMidY);
    finger(SDL_FINGERDOWN, kButtonX, kMidY, 0, SDL_MOUSE_TOUCHID);
    frame();
    mouse(SDL_MOUSEBUTTONUP, kButtonX, kMidY);
    finger(SDL_FINGERUP, kButtonX, kMidY, 0, SDL_MOUSE_TOUCHID);
    frame();
    EXPECT_EQ(probe->clicks, 1);

    // A finger tap on the button clicks it once.
    finger(SDL_FINGERDOWN, kButtonX, kMidY, 5);
    frame();
    finger(SDL_FINGERUP, kButtonX, kMidY, 5);
    frame();
    EXPECT_EQ(probe->clicks, 2);
}

// Focus lost, the window hidden, an advert up: the held touch is cancelled, whether a
// finger or the mouse holds it, and its own lift later counts nothing.
TEST_F(InputTest, ACancelledTouchIsNoRelease) {
    finger(SDL_FINGERDOWN, kBoxX, kMidY, 1);
    frame();
    finger(SDL_FINGERMOTION, kBoxX + 20, kMidY, 1);
    frame();
    pointer->cancel();
    finger(SDL_FINGERUP, kBoxX + 20, kMidY, 1);
    frame();
    EXPECT_EQ(probe->cancels, 1);
    EXPECT_EQ(probe->releases, 0);
    EXPECT_FALSE(pointer->held());

    mouse(SDL_MOUSEBUTTONDOWN, kButtonX, kMidY);
    frame();
    pointer->cancel();
    mouse(SDL_MOUSEBUTTONUP, kButtonX, kMidY);
    frame();
    EXPECT_EQ(probe->clicks, 0) << "a cancelled press is no click";

    finger(SDL_FINGERDOWN, kBoxX, kMidY, 2);
    frame();
    finger(SDL_FINGERUP, kBoxX, kMidY, 2);
    frame();
    EXPECT_EQ(probe->releases, 1) << "the next touch is a touch like any other";
    EXPECT_EQ(probe->cancels, 1);
}

TEST_F(InputTest, OtherButtonsAndBlockedInputTakeNothing) {
    mouse(SDL_MOUSEBUTTONDOWN, kBoxX, kMidY, SDL_BUTTON_RIGHT);
    frame();
    mouse(SDL_MOUSEBUTTONUP, kBoxX, kMidY, SDL_BUTTON_RIGHT);
    frame();
    EXPECT_EQ(probe->downs, 0);

    // While the advert is up, nothing reaches the game.
    mouse(SDL_MOUSEBUTTONDOWN, kBoxX, kMidY);
    finger(SDL_FINGERDOWN, kBoxX, kMidY, 3);
    frame(true);
    mouse(SDL_MOUSEBUTTONUP, kBoxX, kMidY);
    finger(SDL_FINGERUP, kBoxX, kMidY, 3);
    frame(true);
    EXPECT_EQ(probe->downs, 0);

    // A held pointer let go (focus lost, advert shown) releases once.
    mouse(SDL_MOUSEBUTTONDOWN, kBoxX, kMidY);
    frame();
    pointer->release();
    frame();
    mouse(SDL_MOUSEBUTTONUP, kBoxX, kMidY);
    frame();
    EXPECT_EQ(probe->downs, 1);
    EXPECT_EQ(probe->releases, 1);
}

}  // namespace

namespace {

// A window taller than the game's screen: 50 output pixels of bar above and below.
TEST_F(InputTest, LetterboxedWindowMapsIntoTheScreenAndIgnoresTheBars) {
    window_h = 230;
    pointer->set_sizes(320, 230, 640, 460, SDL_Rect{0, 50, 640, 360});
    const float box_y = kMidY + 25;  // window units: the bar is 25 of them
    finger(SDL_FINGERDOWN, kBoxX, box_y, 1);
    frame();
    EXPECT_EQ(probe->downs, 1);
    EXPECT_NEAR(platform->input().position().x, 176, 1);
    EXPECT_NEAR(platform->input().position().y, 180, 1) << "measured from the screen's bottom, not the window's";
    finger(SDL_FINGERMOTION, kBoxX, 5, 1);  // a drag may wander onto a bar
    frame();
    EXPECT_GE(probe->drags, 1);
    EXPECT_NEAR(platform->input().position().y, 360 + 40, 1);
    finger(SDL_FINGERUP, kBoxX, 5, 1);
    frame();
    EXPECT_EQ(probe->releases, 1);

    for (float y : {5.0f, 225.0f}) {  // touches that start on a bar take nothing
        finger(SDL_FINGERDOWN, kButtonX, y, 2);
        mouse(SDL_MOUSEBUTTONDOWN, kButtonX, y);
        frame();
        EXPECT_FALSE(platform->input().held()) << y;
        finger(SDL_FINGERUP, kButtonX, y, 2);
        mouse(SDL_MOUSEBUTTONUP, kButtonX, y);
        frame();
    }
    EXPECT_EQ(probe->clicks, 0);
    EXPECT_EQ(probe->downs, 1);
}

}  // namespace
