// The window redraws only the part of the frame that changed. Whatever changes, the
// frame must come out exactly as a full redraw of the same state would, on both
// painters: the rasteriser's and an SDL renderer's.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>

#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/renderer_painter.h"
#include "platform/backend/sdl/scene_renderer.h"
#include "platform/backend/sdl/raster_painter.h"
#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/ui.h"
#include "sdl_test_support.h"

using namespace sdltest;

namespace {

// A painter drawing into memory: the rasteriser's, or SDL's software renderer's.
struct Target {
    // Sets up one of the two painters and leaves the members of the other empty, so later code can
    // tell them apart by soft. The scene renderer comes last because it is given the finished
    // painter.
    Target(int w, int h, bool raster) {
        if (raster) {
            soft = std::make_unique<sp::sdl::RasterPainter>(w, h);
            painter = soft.get();
        } else {
            // The software renderer draws straight into this surface, so the surface has to
            // outlive it, and the pixels can be read from it directly.
            surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
            renderer = SDL_CreateSoftwareRenderer(surface);
            sdl = std::make_unique<sp::sdl::RendererPainter>(renderer);
            painter = sdl.get();
        }
        scene = std::make_unique<sp::sdl::SceneRenderer>(*painter, fixtures());
    }
    // Takes things down in the reverse order of use: scene, painter, renderer, surface. The first
    // two are reset by hand because members are otherwise destroyed after this body, when the
    // renderer would already be gone.
    ~Target() {
        scene.reset();
        sdl.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    // Returns the picture as w * h values without gaps. Rows are copied one at a time because the
    // source may have padding after each row, and the rasteriser's stride counts pixels, hence the
    // factor 4.
    std::vector<Uint32> pixels() {
        const Uint8* px = nullptr;
        int w = 0, h = 0, pitch = 0;
        if (soft) {
            sp::raster::Target f = soft->frame();
            px = reinterpret_cast<const Uint8*>(f.px), w = f.w, h = f.h, pitch = f.stride * 4;
        } else {
            // SDL may hold drawing commands back in a batch. Without the flush the surface could
            // lack the last ones.
            SDL_RenderFlush(renderer);
            px = static_cast<const Uint8*>(surface->pixels), w = surface->w, h = surface->h, pitch = surface->pitch;
        }
        std::vector<Uint32> out(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) std::memcpy(&out[static_cast<std::size_t>(y) * w], px + y * pitch, w * 4u);
        return out;
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<sp::sdl::RasterPainter> soft;
    std::unique_ptr<sp::sdl::RendererPainter> sdl;
    // Points at whichever of the two painters above exists and owns nothing.
    sp::sdl::Painter* painter = nullptr;
    std::unique_ptr<sp::sdl::SceneRenderer> scene;
};

// Compares the three lower bytes of each pixel and leaves out the top one. b must be at least as
// long as a. When the pictures are equal, where is not written and keeps the caller's value.
int largest_difference(const std::vector<Uint32>& a, const std::vector<Uint32>& b, std::size_t* where) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            int d = std::abs(static_cast<int>((a[i] >> shift) & 255) - static_cast<int>((b[i] >> shift) & 255));
            if (d > worst) worst = d, *where = i;
        }
    }
    return worst;
}

struct Way {
    bool raster;
    bool letterboxed;  // the output is 100 pixels taller than the game's screen
};

class IncrementalDrawing : public ::testing::TestWithParam<Way> {};

TEST_P(IncrementalDrawing, MatchesAFullRedrawAfterEveryChange) {
    const bool raster = GetParam().raster;
    // With bars the output is 460 rows high: 50, then the 360 of the game, then 50. Without them
    // it is 360.
    const int bar = GetParam().letterboxed ? 50 : 0, out_h = 360 + 2 * bar;
    const SDL_Rect viewport = bar ? SDL_Rect{0, bar, 640, 360} : SDL_Rect{0, 0, 0, 0};
    auto platform = make_platform(640, 360);
    sp::Engine& engine = platform->engine();
    ASSERT_FALSE(engine.load_scene_now("sdl_pixels"));
    // This one target lives through all the steps, so a part it wrongly leaves alone stays on it
    // and shows up in the comparison.
    Target kept(640, out_h, raster);
    kept.scene->set_viewport(viewport);

    sp::GameObject& red = *engine.find("Red");
    sp::GameObject& blue = *engine.find("Blue");
    sp::GameObject& label = *engine.find("Label");
    // The changes add up: each step starts from the state that the earlier ones left. Showing the
    // disc again, for one, needs the step that hid it. A limit of 1.0 puts no bound on the redrawn
    // share, while 0.0 allows no redrawing at all.
    struct Step {
        const char* what;
        std::function<void()> change;
        float most_redrawn;  // share of the screen a change this small may redraw
    };
    const Step steps[] = {
        {"first frame", [] {}, 1.0f},
        {"the kept frame is filled after a frame drawn straight to the output", [] {}, 1.0f},
        {"nothing changed", [] {}, 0.0f},
        {"sprite moved", [&] { red.set_position({-5.5f, 0.5f, 0}); }, 0.1f},
        {"sprite turned", [&] { blue.set_local_euler_angles({0, 0, 10}); }, 0.1f},
        {"text changed", [&] { label.get_component<sp::Text>()->text = "Hello"; }, 0.2f},
        {"colour changed", [&] { red.get_component<sp::SpriteRenderer>()->color = {0, 0, 1, 1}; }, 0.1f},
        {"button pressed", [&] { engine.find("Pressed")->get_component<sp::Button>()->set_pressed(true); }, 0.1f},
        {"object hidden", [&] { engine.find("Disc")->set_active(false); }, 1.0f},
        {"object shown again", [&] { engine.find("Disc")->set_active(true); }, 1.0f},
        {"background changed",
         [&] { engine.find("Main Camera")->get_component<sp::Camera>()->background_ = {1, 1, 1, 1}; }, 1.0f},
    };
    for (const Step& s : steps) {
        s.change();
        // The screen size is global rather than part of a target, so it is set again before each
        // list is collected.
        sp::screen::set_size(640, 360);
        // All targets in this pass draw the same list, so a difference between them comes from the
        // drawing and not from the state of the scene.
        sp::sdl::DrawList list = sp::sdl::collect_draw_list(engine);
        auto err = kept.scene->draw_changes(list);
        ASSERT_FALSE(err) << *err;
        EXPECT_LE(kept.scene->last_redrawn_share(), s.most_redrawn) << s.what;

        // A new target has no earlier frame to keep, which makes its draw the full redraw to
        // compare with.
        Target fresh(640, out_h, raster);
        fresh.scene->set_viewport(viewport);
        ASSERT_FALSE(fresh.scene->draw(list));
        std::size_t where = 0;
        std::vector<Uint32> got = kept.pixels();
        int diff = largest_difference(got, fresh.pixels(), &where);
        // A difference of up to 2 in 255 is let through for rounding. Index 1283 would be pixel
        // (3, 2), as rows are 640 wide.
        EXPECT_LE(diff, 2) << s.what << ": pixel (" << where % 640 << ", " << where / 640 << ") differs by " << diff;
        if (!bar) continue;
        // Letterboxed: the screen is the plain frame moved down, the bars are the
        // background's colour, and nothing spills onto them.
        Target plain(640, 360, raster);
        ASSERT_FALSE(plain.scene->draw(list));
        // Cuts rows 50 to 409 out of the tall picture, which are values 32000 up to but not
        // including 262400.
        std::vector<Uint32> inside(got.begin() + 640 * bar, got.begin() + 640 * (bar + 360));
        diff = largest_difference(inside, plain.pixels(), &where);
        EXPECT_LE(diff, 2) << s.what << ": screen pixel (" << where % 640 << ", " << where / 640 << ") differs by " << diff;
        // Taken from pixel (5, 5), so the scene must leave that corner uncovered. The mask drops
        // the top byte, as the comparison above does.
        const Uint32 background = plain.pixels()[640 * 5 + 5] & 0xffffff;
        // The first and last row of each bar: 0, 49, 410 and 459. Those beside the picture are
        // where something spilling over would show first. The colour must match exactly here.
        for (int y : {0, bar - 1, bar + 360, out_h - 1})
            for (int x : {0, 320, 639})
                EXPECT_EQ(got[static_cast<std::size_t>(y) * 640 + x] & 0xffffff, background)
                    << s.what << ": bar pixel (" << x << ", " << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Painters, IncrementalDrawing,
                         ::testing::Values(Way{true, false}, Way{false, false}, Way{true, true}, Way{false, true}),
                         [](const auto& info) {
                             // Builds names such as RasterLetterboxed. They must differ between
                             // the four cases and use plain letters, as the test framework
                             // requires.
                             return std::string(info.param.raster ? "Raster" : "SdlRenderer") +
                                    (info.param.letterboxed ? "Letterboxed" : "");
                         });

}  // namespace
