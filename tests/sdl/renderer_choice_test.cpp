// How the window is drawn: software rasterisers behind OpenGL are recognised, and
// SDL_RENDER_DRIVER=software gives the game's rasteriser drawing straight to the
// window's pixels (no OpenGL behind it).
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/backend/sdl/renderer_choice.h"

namespace {

TEST(RendererChoice, SoftwareOpenGLRecognisedByItsRendererString) {
    struct Case {
        const char* gl;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
        {"ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0)", true},
        {"ANGLE (Qualcomm, Adreno (TM) 610, OpenGL ES 3.2)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},  // LLVM alone is no sign
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sp::sdl::is_software_gl(c.gl), c.software) << c.gl;
}

TEST(RendererChoice, AskedForSoftwareGetsTheRasteriserOnTheWindow) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    setenv("SDL_RENDER_DRIVER", "software", 1);
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    std::string why;
    auto painter = sp::sdl::create_window_painter(w, &why);
    ASSERT_NE(painter, nullptr) << SDL_GetError();
    EXPECT_EQ(painter->name(), "software");
    EXPECT_EQ(why, "SDL_RENDER_DRIVER");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0");
    SDL_Point size = painter->output_size();
    EXPECT_EQ(size.x, 64);
    EXPECT_EQ(size.y, 48);

    // A frame drawn in part lands in the window's own pixels and is kept for the next.
    EXPECT_FALSE(painter->keeps_frame());
    painter->begin_frame(nullptr, true);
    painter->clear({10, 20, 30, 255});
    painter->end_frame();
    painter->present();
    EXPECT_TRUE(painter->keeps_frame());
    SDL_Rect part{8, 8, 4, 4};
    painter->begin_frame(&part, false);
    painter->clear({200, 100, 50, 255});
    painter->end_frame();
    painter->present();
    SDL_Surface* s = SDL_GetWindowSurface(w);
    ASSERT_NE(s, nullptr);
    auto at = [s](int x, int y) {
        Uint8 r, g, b;
        SDL_GetRGB(*reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4),
                   s->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    EXPECT_EQ(at(9, 9), (std::array<int, 3>{200, 100, 50}));
    EXPECT_EQ(at(2, 2), (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(at(12, 12), (std::array<int, 3>{10, 20, 30}));
    painter.reset();
    SDL_DestroyWindow(w);
    unsetenv("SDL_RENDER_DRIVER");
    SDL_Quit();
}

}  // namespace
