// Window events to what the game does: a minimised or hidden window pauses (its sound
// too), coming back goes on, and losing focus cancels a held touch rather than
// dropping what it held.
#include <gtest/gtest.h>

#include "platform/backend/sdl/window_events.h"

namespace {

using sp::sdl::WindowStep;

TEST(WindowEvents, EachEventMapsToItsStep) {
    struct Case { const char* what; Uint8 event; WindowStep step; };
    const Case cases[] = {
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, WindowStep::Pause},
        {"hidden", SDL_WINDOWEVENT_HIDDEN, WindowStep::Pause},
        {"restored", SDL_WINDOWEVENT_RESTORED, WindowStep::Resume},
        {"shown", SDL_WINDOWEVENT_SHOWN, WindowStep::Resume},
        {"maximised from minimised", SDL_WINDOWEVENT_MAXIMIZED, WindowStep::Resume},
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, WindowStep::CancelTouch},
        {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, WindowStep::None},
        {"exposed", SDL_WINDOWEVENT_EXPOSED, WindowStep::Repaint},
        {"resized", SDL_WINDOWEVENT_RESIZED, WindowStep::Resize},
        {"close", SDL_WINDOWEVENT_CLOSE, WindowStep::Close},
    };
    for (const Case& c : cases) {
        SDL_WindowEvent e{};
        e.type = SDL_WINDOWEVENT;
        e.event = c.event;
        EXPECT_EQ(sp::sdl::window_step(e), c.step) << c.what;
    }
}

}  // namespace
