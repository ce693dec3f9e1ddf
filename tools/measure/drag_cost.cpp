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
#include <vector>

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
    if (h == r.last_hash && !arrived && !r.scene.settling()) return;
    if (auto err = r.scene.draw_changes(list, false)) {
        std::fprintf(stderr, "drag_cost: %s\n", err->c_str());
        std::exit(1);
    }
    r.painter.present();
    r.last_hash = h;
}

// The look's cost of drawing a moving picture on the painter's grid near its place: a
// frame's list drawn afresh with its snapped pictures and with none, compared by PSNR
// (colour channels, dB) over the rectangles of those pictures; -1: nothing snapped.
struct SnapLook {
    SnapLook(const char* assets, int w, int h)
        : w(w), h(h), moving(w, h), still(w, h), a(moving, assets), b(still, assets) {
        a.textures().set_largest_side(std::max(w, h));
        b.textures().set_largest_side(std::max(w, h));
    }
    double psnr(const sp::sdl::DrawList& list, const std::vector<bool>& snapped) {
        if (a.draw(list, true, &snapped) || b.draw(list, true)) return -1;
        const sp::raster::Target fa = moving.frame(), fb = still.frame();
        double squares = 0, samples = 0;
        for (std::size_t i = 0; i < list.items.size() && i < snapped.size(); ++i) {
            if (!snapped[i]) continue;
            const sp::sdl::DrawItem& d = list.items[i];
            const int x0 = std::max(0, static_cast<int>(std::floor(d.cx - d.w / 2)) - 1);
            const int x1 = std::min(w, static_cast<int>(std::ceil(d.cx + d.w / 2)) + 1);
            const int y0 = std::max(0, static_cast<int>(std::floor(d.cy - d.h / 2)) - 1);
            const int y1 = std::min(h, static_cast<int>(std::ceil(d.cy + d.h / 2)) + 1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int shift : {0, 8, 16}) {
                        const double da = (fa.px[y * fa.stride + x] >> shift) & 255;
                        const double db = (fb.px[y * fb.stride + x] >> shift) & 255;
                        squares += (da - db) * (da - db);
                        samples += 1;
                    }
        }
        if (samples == 0) return -1;
        return squares == 0 ? 1000 : 10 * std::log10(255.0 * 255.0 * samples / squares);
    }
    int w, h;
    sp::sdl::RasterPainter moving, still;
    sp::sdl::SceneRenderer a, b;
};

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
        std::unique_ptr<SnapLook> look;
        if (!renderer) look = std::make_unique<SnapLook>(argv[1], w, h);
        std::vector<double> dbs;
        for (int i = -kPickUp; i < frames; ++i) {
            const float a = static_cast<float>(i + kPickUp) * 0.05f;
            game.move_to({at->x + radius * (std::cos(a) - 1), at->y + radius * std::sin(a)});
            if (i < 0) {
                frame(run);
                continue;
            }
            dragged_frame(run);
            drawn += scene.last_redrawn_share();
            if (look && i % 8 == 0) {  // outside the counted frames
                const double db = look->psnr(sp::sdl::collect_draw_list(game.engine()), scene.snapped());
                if (db >= 0) dbs.push_back(db);
            }
        }
        if (!renderer) {
            if (dbs.empty()) std::printf("snapped nothing\n");
            else {
                std::sort(dbs.begin(), dbs.end());
                std::printf("snapped against exact %.1f %.1f %.1f dB over %zu frames\n", dbs.front(),
                            dbs[dbs.size() / 2], dbs.back(), dbs.size());
            }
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
