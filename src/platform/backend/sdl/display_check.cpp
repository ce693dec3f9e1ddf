#include "platform/backend/sdl/display_check.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace sp::sdl {
namespace {

const char* set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

std::optional<std::string> unasked_for_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || set("SDL_VIDEODRIVER")) return std::nullopt;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return std::nullopt;
    const char* x = set("DISPLAY");
    const char* wayland = set("WAYLAND_DISPLAY");
    if (!x && !wayland) return std::string("no display is named: DISPLAY and WAYLAND_DISPLAY are not set");
    std::string named;
    if (x) named = std::string("DISPLAY=") + x;
    if (wayland) named += std::string(named.empty() ? "" : " nor ") + "WAYLAND_DISPLAY=" + wayland;
    return "no display answers at " + named;
}

}  // namespace sp::sdl
