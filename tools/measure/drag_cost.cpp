// A puzzle piece dragged in the window, frame by frame as the game draws it without a
// GPU: the game's step with the pointer held, its draw list, the partial redraw on the
// window's own pixels and the present. Every dragged frame goes through
// dragged_frame(), which callgrind counts alone (--toggle-collect=*dragged_frame*,
// tools/measure/drag_cost.py); the frames before the drag are not counted.
//   drag_cost ASSET_DIR [FRAMES, default 120] [WIDTHxHEIGHT, default 1024x640] [renderer]
// "renderer" draws with the SDL renderer painter instead (SDL_RENDER_DRIVER picks the
// renderer: "software" is SDL's own, the GPU painter's path on a machine without one).
// Prints where the piece and the background come from and where the drag goes, for
// the bare program (drag_floor) to draw the same.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/backend/headless/headless_game.h"
#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/raster_painter.h"
#include "platform/backend/sdl/renderer_painter.h"
#include "platform/backend/sdl/scene_renderer.h"
#include "platform/render/screen.h"

namespace {

constexpr int kPickUp = 30;  // frames

struct Run {
    sp::headless::HeadlessGame& game;
    sp::sdl::SceneRenderer& scene;
    sp::sdl::Painter& painter;
    std::uint64_t last_hash = 0;
};

// One frame as the window runs it: events, the step, the list, the redraw, the present.
void frame(Run& r) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    r.game.run_frames(1);
    sp::sdl::DrawList list = sp::sdl::collect_draw_list(r.game.engine());
    const std::uint64_t h = list.hash();
    const bool arrived = r.scene.textures().poll();
    if (h == r.last_hash && !arrived) return;
    if (auto err = r.scene.draw_changes(list, false)) {
        std::fprintf(stderr, "drag_cost: %s\n", err->c_str());
        std::exit(1);
    }
    r.painter.present();
    r.last_hash = h;
}

}  // namespace

// Not inlined: callgrind counts from its entry to its return.
extern "C" __attribute__((noinline)) void dragged_frame(Run& r) { frame(r); }

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: drag_cost ASSET_DIR [FRAMES] [WIDTHxHEIGHT]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 120;
    int w = 1024, h = 640;
    if ((argc > 3 && std::sscanf(argv[3], "%dx%d", &w, &h) != 2) || frames < 1) return 2;

    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own pixels
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "drag_cost: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("drag_cost", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "drag_cost: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer = nullptr;
    {
        std::unique_ptr<sp::sdl::Painter> drawer;
        if (argc > 4 && std::string(argv[4]) == "renderer") {
            renderer = SDL_CreateRenderer(window, -1, 0);
            if (renderer) drawer = std::make_unique<sp::sdl::RendererPainter>(renderer);
        } else {
            auto raster = std::make_unique<sp::sdl::RasterPainter>(window);
            if (raster->ok()) drawer = std::move(raster);
        }
        if (!drawer) {
            std::fprintf(stderr, "drag_cost: nothing to draw with: %s\n", SDL_GetError());
            return 1;
        }
        sp::sdl::Painter& painter = *drawer;
        sp::headless::HeadlessGame game({.asset_root = argv[1], .seed = 7, .screen_width = w, .screen_height = h});
        if (game.error() || game.start("Puzzle_Heart")) {
            std::fprintf(stderr, "drag_cost: cannot start the puzzle in %s\n", argv[1]);
            return 1;
        }
        sp::sdl::SceneRenderer scene(painter, argv[1]);
        scene.textures().set_largest_side(std::max(w, h));
        scene.textures().request(sp::sdl::scene_sprites(game.engine()));  // as the window does
        Run run{game, scene, painter};
        sp::screen::set_size(w, h);
        if (auto err = scene.draw_changes(sp::sdl::collect_draw_list(game.engine()), true)) {
            std::fprintf(stderr, "drag_cost: %s\n", err->c_str());
            return 1;
        }
        painter.present();
        for (int i = 0; i < 180; ++i) frame(run);  // the pieces fly in and settle
        // Every picture the scene may show is decoded and made drawable first, as it
        // is once a child has looked at the puzzle for a moment.
        for (Uint32 quiet_since = SDL_GetTicks(), start = quiet_since;
             SDL_GetTicks() - quiet_since < 1000 && SDL_GetTicks() - start < 60000;) {
            if (scene.textures().poll(-1)) quiet_since = SDL_GetTicks();
            SDL_Delay(20);
        }

        sp::ObjectRef piece = game.object("piece1");
        std::optional<sp::Vec2> at = piece ? game.screen_point_of(piece) : std::nullopt;
        if (!at) {
            std::fprintf(stderr, "drag_cost: no piece1 on screen\n");
            return 1;
        }
        game.down(piece);
        frame(run);
        // A slow circle about where the piece was taken, clear of every place it fits.
        // Its first half second is not counted: a drag's first frames pick the piece
        // up and make what is kept for the rest.
        const float radius = static_cast<float>(h) * 0.12f;
        float drawn = 0;
        for (int i = -kPickUp; i < frames; ++i) {
            const float a = static_cast<float>(i + kPickUp) * 0.05f;
            game.move_to({at->x + radius * (std::cos(a) - 1), at->y + radius * std::sin(a)});
            if (i < 0) {
                frame(run);
                continue;
            }
            dragged_frame(run);
            drawn += scene.last_redrawn_share();
        }
        game.up();
        frame(run);
        for (const sp::sdl::DrawItem& d : sp::sdl::collect_draw_list(game.engine()).items) {
            if (!d.sprite || (d.sprite->id != "puzzles/heart_piece1" && d.sprite->id != "bg/puzzle")) continue;
            float px = sp::sdl::SceneRenderer::drawn_px({}, d);
            std::printf("%s %s %.1f %.1f\n", d.sprite->id == "bg/puzzle" ? "background" : "piece",
                        sp::sdl::TextureCache::file_for(argv[1], *d.sprite, px, std::max(w, h)).c_str(), d.w, d.h);
        }
        std::printf("drag %d frames from %.1f %.1f radius %.1f step 0.05 after %d\n", frames, at->x, at->y, radius,
                    kPickUp);
        std::printf("redrawn %.4f of the screen a frame with %s\n", drawn / static_cast<float>(frames),
                    renderer ? ("SDL's " + painter.name() + " renderer").c_str() : "the rasteriser");
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
