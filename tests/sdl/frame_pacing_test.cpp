// When the window presents: a change that alters pixels is always drawn (a pressed
// button, a moved or recoloured sprite, a drag on every frame), one too small to show
// (below a rounding of any pixel) is not, and slow motion alone is drawn at the small
// and then the calm rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/backend/sdl/frame_pacing.h"
#include "platform/backend/sdl/raster_painter.h"
#include "platform/backend/sdl/scene_renderer.h"
#include "platform/core/engine.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/ui.h"
#include "sdl_test_support.h"

using namespace sdltest;

namespace {

sp::sdl::DrawList listed(sp::Engine& engine) {
    sp::screen::set_size(640, 360);
    return sp::sdl::collect_draw_list(engine);
}

std::vector<std::uint32_t> drawn(const sp::sdl::DrawList& list) {
    sp::sdl::RasterPainter painter(640, 360);
    sp::sdl::SceneRenderer scene(painter, fixtures());
    EXPECT_FALSE(scene.draw(list));
    sp::raster::Target f = painter.frame();
    std::vector<std::uint32_t> px;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) px.push_back(f.px[y * f.stride + x] & 0xFFFFFFu);
    return px;
}

// The most any colour channel of any pixel differs by.
int largest_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 255) - static_cast<int>((b[i] >> shift) & 255)));
    return worst;
}

TEST(FramePacing, TheLookChangesWhenThePixelsDo) {
    auto platform = make_platform(640, 360);
    sp::Engine& engine = platform->engine();
    ASSERT_FALSE(engine.load_scene_now("sdl_pixels"));
    // The disc's soft rim shows a part of a pixel; the red square's hard edges would not.
    sp::GameObject& disc = *engine.find("Disc");
    sp::GameObject& blue = *engine.find("Blue");
    auto& tint = engine.find("Red")->get_component<sp::SpriteRenderer>()->color;
    struct Change {
        const char* what;
        std::function<void()> make;
        bool seen;
    };
    // One camera unit is 36 pixels here.
    const Change changes[] = {
        {"a sprite moved by a pixel", [&] { disc.set_position(disc.position() + sp::Vec3{1.0f / 36, 0, 0}); }, true},
        {"a sprite moved by a tenth of a pixel",
         [&] { disc.set_position(disc.position() + sp::Vec3{0.1f / 36, 0, 0}); }, true},
        {"a sprite grown by a tenth of a pixel", [&] { disc.set_local_scale(disc.local_scale() * 1.003f); }, true},
        {"a sprite turned by a tenth of a degree", [&] { blue.set_local_euler_angles({0, 0, 0.1f}); }, true},
        {"a tint darker by a colour level", [&] { tint.r -= 1.0f / 255; }, true},
        {"a button pressed", [&] { engine.find("Pressed")->get_component<sp::Button>()->set_pressed(true); }, true},
        {"a sprite moved by a ten-thousandth of a pixel",
         [&] { disc.set_position(disc.position() + sp::Vec3{0.0001f / 36, 0, 0}); }, false},
        {"a breath too small to see", [&] { disc.set_local_scale(disc.local_scale() * 1.000001f); }, false},
        {"a tint changed by a hundredth of a colour level", [&] { tint.r -= 0.01f / 255; }, false},
    };
    for (const Change& c : changes) {
        sp::sdl::DrawList before = listed(engine);
        c.make();
        sp::sdl::DrawList after = listed(engine);
        const bool looks_other = sp::sdl::look_of(before) != sp::sdl::look_of(after);
        // Unseen: no pixel moves by more than a rounding.
        const int most = largest_difference(drawn(before), drawn(after));
        EXPECT_EQ(looks_other, c.seen) << c.what;
        if (c.seen) EXPECT_GT(most, 0) << c.what << ": the pixels are the same";
        else EXPECT_LE(most, 1) << c.what << ": a pixel changed by " << most;
    }
}

// A frame's slot: a list whose look is its frame number, or that never changes.
struct Frames {
    sp::sdl::FramePacer pacer;
    double t = 100;
    int frame = 0;
    // Frames at 60 a second for `seconds`; how many were presented.
    int play(double seconds, bool held, bool changing, float share = 0.01f) {
        int presents = 0;
        for (double end = t + seconds; t < end; t += 1.0 / 60) {
            const std::uint64_t look = changing ? static_cast<std::uint64_t>(++frame) : 1;
            if (!pacer.wants(t, held, false, look)) continue;
            pacer.presented(t, look, share);
            ++presents;
        }
        return presents;
    }
};

TEST(FramePacing, DragsAndBigChangesEveryFrameSlowMotionAtItsRates) {
    Frames r;
    r.pacer.input(r.t);
    EXPECT_NEAR(r.play(1, true, true), 60, 1) << "a drag is drawn on every frame";
    EXPECT_NEAR(r.play(1, false, true, 0.5f), 60, 1) << "half the screen changing is drawn on every frame";
    r.pacer.input(r.t);
    const int first = r.play(1, false, true);
    EXPECT_GT(first, 31) << "small motion after big changes starts at full rate";
    EXPECT_LE(first, 40);
    EXPECT_DOUBLE_EQ(r.pacer.calm_interval(r.t, false), 0) << "a second after a touch";
    EXPECT_NEAR(r.play(1, false, true), 30, 1) << "small motion alone";
    r.play(0.5, false, true);
    EXPECT_DOUBLE_EQ(r.pacer.calm_interval(r.t, false), 1 / sp::sdl::FramePacer::kCalmFps);
    EXPECT_NEAR(r.play(2, false, true), 2 * sp::sdl::FramePacer::kCalmFps, 1) << "small motion, calm";
    EXPECT_DOUBLE_EQ(r.pacer.calm_interval(r.t, true), 0) << "a finger down ends the calm";
    EXPECT_NEAR(r.play(1, true, true), 60, 1) << "a drag after calm";
    r.play(0.5, false, false);
    EXPECT_EQ(r.play(2, false, false), 0) << "nothing that shows changes";
    EXPECT_TRUE(r.pacer.wants(r.t, false, true, 1)) << "a forced frame (lost pixels, a screenshot)";
}

TEST(FramePacing, TheFirstTouchAfterCalmIsDrawnInItsFrame) {
    Frames r;
    r.play(5, false, true);
    ASSERT_GT(r.pacer.calm_interval(r.t, false), 0);
    r.t += 1.0 / 60;
    r.pacer.input(r.t);
    // The press shows as the button's pressed look, in the frame that heard it.
    EXPECT_TRUE(r.pacer.wants(r.t, true, false, 12345));
    EXPECT_DOUBLE_EQ(r.pacer.calm_interval(r.t, true), 0);
}

}  // namespace
