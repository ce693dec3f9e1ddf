#include "platform/backend/sdl/screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/scene_renderer.h"
#include "platform/core/engine.h"
#include "platform/render/screen.h"

namespace sp {

std::optional<std::string> render_screenshot(Engine& engine, const std::filesystem::path& png, int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return "screenshot size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return std::string("cannot make a screenshot surface: ") + SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        return std::string("cannot make a software renderer: ") + SDL_GetError();
    }

    int old_w = screen::width(), old_h = screen::height();
    screen::set_size(width, height);
    sdl::DrawList list = sdl::collect_draw_list(engine);
    screen::set_size(old_w, old_h);

    std::optional<std::string> err;
    {
        sdl::SceneRenderer scene(renderer, engine.assets().root());
        err = scene.draw(list);
        if (!err) {
            SDL_RenderFlush(renderer);
            if (IMG_SavePNG(surface, png.string().c_str()) != 0)
                err = "cannot write '" + png.string() + "': " + IMG_GetError();
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return err;
}

}  // namespace sp
