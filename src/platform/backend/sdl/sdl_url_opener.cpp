/*
 * Copies the address into a terminated string for SDL_OpenURL and, when that fails, warns through
 * the engine if one exists.
 */
#include "platform/backend/sdl/sdl_url_opener.h"

#include <SDL.h>

#include <string>

#include "platform/core/engine.h"

namespace sp::sdl {

bool SdlUrlOpener::open(std::string_view url) {
    std::string u(url);
    if (SDL_OpenURL(u.c_str()) == 0) return true;
    if (Engine::exists()) Engine::get().warn("cannot open '" + u + "': " + SDL_GetError());
    return false;
}

}  // namespace sp::sdl
