// The window redraws only the part of the frame that changed. Whatever changes, the
// frame must come out exactly as a full redraw of the same state would, on both
// painters: the rasteriser's and an SDL renderer's.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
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
// A painter that keeps no layer: every partial redraw draws all it covers.
template <class P>
struct WithoutLayer : P {
    using P::P;
    bool begin_layer(const SDL_Rect&) override { return false; }
};

struct Target {
    Target(int w, int h, bool raster, bool layer = true) {
        if (raster) {
            soft = layer ? std::make_unique<sp::sdl::RasterPainter>(w, h)
                         : std::make_unique<WithoutLayer<sp::sdl::RasterPainter>>(w, h);
            painter = soft.get();
        } else {
            surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
            renderer = SDL_CreateSoftwareRenderer(surface);
            sdl = layer ? std::make_unique<sp::sdl::RendererPainter>(renderer)
                        : std::make_unique<WithoutLayer<sp::sdl::RendererPainter>>(renderer);
            painter = sdl.get();
        }
        scene = std::make_unique<sp::sdl::SceneRenderer>(*painter, fixtures());
    }
    ~Target() {
        scene.reset();
        sdl.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    std::vector<Uint32> pixels() {
        const Uint8* px = nullptr;
        int w = 0, h = 0, pitch = 0;
        if (soft) {
            sp::raster::Target f = soft->frame();
            px = reinterpret_cast<const Uint8*>(f.px), w = f.w, h = f.h, pitch = f.stride * 4;
        } else {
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

// Peak signal to noise ratio over the colour channels, dB (1000: identical), of the
// whole frames or of the part inside r (frames w pixels wide).
double psnr(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int w = 0, SDL_Rect r = {}) {
    double squares = 0, samples = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (w > 0) {
            const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
            if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) continue;
        }
        for (int shift : {0, 8, 16}) {
            double d = static_cast<double>((a[i] >> shift) & 255) - static_cast<double>((b[i] >> shift) & 255);
            squares += d * d;
            samples += 1;
        }
    }
    if (squares == 0) return 1000;
    return 10 * std::log10(255.0 * 255.0 * samples / squares);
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

// A picture dragged over others, some below it and some above: the painter keeps a
// layer of what lies below and draws only the rest over it, which must come out as a
// full redraw does, also when something below changes during the drag.
TEST_P(IncrementalDrawing, DragOverAKeptLayerMatchesAFullRedraw) {
    const bool raster = GetParam().raster;
    const int bar = GetParam().letterboxed ? 50 : 0, out_h = 360 + 2 * bar;
    const SDL_Rect viewport = bar ? SDL_Rect{0, bar, 640, 360} : SDL_Rect{0, 0, 0, 0};
    auto platform = make_platform(640, 360);
    sp::Engine& engine = platform->engine();
    ASSERT_FALSE(engine.load_scene_now("sdl_pixels"));
    Target kept(640, out_h, raster), unlayered(640, out_h, raster, false);
    kept.scene->set_viewport(viewport);
    unlayered.scene->set_viewport(viewport);

    // Drawn in this order: Red, Blue, Flipped, Tinted, HalfDark, then Under (dragged),
    // then Disc and the canvas above it.
    sp::GameObject& under = *engine.find("Under");
    sp::GameObject& tinted = *engine.find("Tinted");
    constexpr int kChange = 25;
    std::size_t most_from_layer = 0, from_after_change = 0, made_before_change = 0;
    int snapped_steps = 0;
    double worst_snap = 1000;  // the snapped picture against it drawn where it is, dB
    for (int step = 0; step < 40; ++step) {
        // The finger rests for a frame while the picture below changes.
        const float t = static_cast<float>(step == kChange ? step - 1 : step);
        under.set_position({-7.0f + t * 0.35f, 2.0f * std::sin(t * 0.3f), 0});
        if (step == kChange) {
            made_before_change = kept.scene->layers_made();
            tinted.get_component<sp::SpriteRenderer>()->color = {1, 0, 1, 1};
        }
        sp::screen::set_size(640, 360);
        sp::sdl::DrawList list = sp::sdl::collect_draw_list(engine);
        auto err = kept.scene->draw_changes(list);
        ASSERT_FALSE(err) << *err;
        ASSERT_FALSE(unlayered.scene->draw_changes(list));
        if (step < kChange) most_from_layer = std::max(most_from_layer, kept.scene->last_from_layer());
        if (step >= kChange && from_after_change == 0) from_after_change = kept.scene->last_from_layer();

        // The painter that snaps drew the moving picture on its grid near its place; a
        // full redraw told so draws the same.
        const std::vector<bool>& snapped = kept.scene->snapped();
        Target fresh(640, out_h, raster);
        fresh.scene->set_viewport(viewport);
        ASSERT_FALSE(fresh.scene->draw(list, true, &snapped));
        const std::vector<Uint32> got = kept.pixels(), full = fresh.pixels();
        for (std::size_t i = 0; i < snapped.size(); ++i) {
            if (!snapped[i]) continue;
            ++snapped_steps;
            EXPECT_EQ(i, 5u) << "step " << step << ": only the dragged picture moves";
            Target exact(640, out_h, raster);
            exact.scene->set_viewport(viewport);
            ASSERT_FALSE(exact.scene->draw(list));
            const sp::sdl::DrawItem& d = list.items[i];
            const SDL_Rect piece{static_cast<int>(d.cx - d.w / 2) - 2, static_cast<int>(d.cy - d.h / 2) + bar - 2,
                                 static_cast<int>(d.w) + 4, static_cast<int>(d.h) + 4};
            worst_snap = std::min(worst_snap, psnr(got, exact.pixels(), 640, piece));
        }
        if (raster) {
            std::size_t where = 0;
            int diff = largest_difference(got, full, &where);
            ASSERT_LE(diff, 2) << "step " << step << ": pixel (" << where % 640 << ", " << where / 640
                               << ") differs by " << diff;
        } else {
            // SDL's software renderer shifts a clipped, stretched copy by up to a source
            // pixel, so any partial redraw of it strays a little from a full one; the
            // layer must stray no further.
            const double with = psnr(got, full), without = psnr(unlayered.pixels(), full);
            ASSERT_GE(with, 55.0) << "step " << step;
            ASSERT_GE(with, without - 0.5) << "step " << step;
        }
    }
    // The five pictures below the dragged one came from the layer; once one of them
    // changed, the layer was made again holding only what lies below that one.
    EXPECT_EQ(most_from_layer, 5u);
    EXPECT_GT(kept.scene->layers_made(), made_before_change);
    EXPECT_EQ(from_after_change, 3u);

    // Only the rasteriser snaps, and only while the picture moves on: not in the first
    // frame, the drag's first step, the step it rests and the one after. Snapped, it
    // stays close to where it is.
    EXPECT_EQ(snapped_steps, raster ? 40 - 4 : 0);
    EXPECT_GE(worst_snap, 35.0);  // 36.8 dB here: hard-edged pictures, up to an eighth of a pixel off
    RecordProperty("worst_snap_db", std::to_string(worst_snap));

    // The finger rests: the picture is drawn where it is again, as a fresh full redraw
    // draws it, and nothing is left to put back.
    EXPECT_EQ(kept.scene->settling(), raster);
    sp::screen::set_size(640, 360);
    const sp::sdl::DrawList still = sp::sdl::collect_draw_list(engine);
    ASSERT_FALSE(kept.scene->draw_changes(still));
    EXPECT_FALSE(kept.scene->settling());
    Target fresh(640, out_h, raster);
    fresh.scene->set_viewport(viewport);
    ASSERT_FALSE(fresh.scene->draw(still));
    if (raster) {
        std::size_t where = 0;
        const int diff = largest_difference(kept.pixels(), fresh.pixels(), &where);
        EXPECT_LE(diff, 2) << "at rest: pixel (" << where % 640 << ", " << where / 640 << ") differs by " << diff;
    } else {
        EXPECT_GE(psnr(kept.pixels(), fresh.pixels()), 55.0) << "at rest";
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
