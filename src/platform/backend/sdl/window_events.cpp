/*
 * Sorts SDL's window events into the few steps the game acts on, from the event code alone and
 * without keeping state.
 */
#include "platform/backend/sdl/window_events.h"

namespace sp::sdl {

WindowStep window_step(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: return WindowStep::Pause;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED: return WindowStep::Resume;
        case SDL_WINDOWEVENT_EXPOSED: return WindowStep::Repaint;
        // SDL sends both of these for one resize by the user, so Resize can come twice for it.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: return WindowStep::Resize;
        case SDL_WINDOWEVENT_FOCUS_LOST: return WindowStep::CancelTouch;
        case SDL_WINDOWEVENT_CLOSE: return WindowStep::Close;
        default: return WindowStep::None;
    }
}

}  // namespace sp::sdl
