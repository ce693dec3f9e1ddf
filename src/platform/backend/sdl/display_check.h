#pragma once
// SDL falls back to drivers that show nothing (offscreen, dummy) when no display can
// be reached; the game would then play unseen for ever. Those are for tests and for
// users who ask for them by SDL_VIDEODRIVER.
#include <optional>
#include <string>

namespace sp::sdl {

// Once SDL's video is up: why the driver it chose shows nothing though nobody asked
// for it ("no display is named: DISPLAY and WAYLAND_DISPLAY are not set"), or nothing.
std::optional<std::string> unasked_for_display();

}  // namespace sp::sdl
