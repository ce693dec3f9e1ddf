#include "platform/backend/sdl/screenshot.h"

#include <SDL.h>

#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/renderer_painter.h"
#include "platform/backend/sdl/scene_renderer.h"
#include "platform/backend/sdl/raster_painter.h"
#include "platform/core/activity.h"
#include "platform/core/engine.h"
#include "platform/render/screen.h"

namespace sp {
namespace {

std::optional<std::string> draw_and_save(sdl::Painter& painter, Engine& engine, const sdl::DrawList& list,
                                         const std::filesystem::path& png) {
    return while_doing("drawing the screenshot", png.string(), [&]() -> std::optional<std::string> {
        sdl::SceneRenderer scene(painter, engine.assets().root());
        if (auto err = scene.draw(list)) return err;
        return painter.save_png(png);
    });
}

}  // namespace

std::optional<std::string> render_screenshot(Engine& engine, const std::filesystem::path& png, int width, int height,
                                             ScreenshotDrawing drawing) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return "screenshot size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";

    int old_w = screen::width(), old_h = screen::height();
    screen::set_size(width, height);
    sdl::DrawList list = sdl::collect_draw_list(engine);
    screen::set_size(old_w, old_h);

    if (drawing == ScreenshotDrawing::Raster) {
        sdl::RasterPainter painter(width, height);
        if (!painter.ok()) return std::string("cannot make a screenshot frame: ") + SDL_GetError();
        return draw_and_save(painter, engine, list, png);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return std::string("cannot make a screenshot surface: ") + SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        return std::string("cannot make a software renderer: ") + SDL_GetError();
    }
    std::optional<std::string> err;
    {
        sdl::RendererPainter painter(renderer);
        err = draw_and_save(painter, engine, list, png);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return err;
}

}  // namespace sp
