// The window's renderer choice: software rasterisers behind OpenGL are recognised,
// and SDL_RENDER_DRIVER=software gives the software renderer drawing straight to the
// window (no OpenGL behind it).
#include <gtest/gtest.h>

#include <SDL.h>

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
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},  // LLVM alone is no sign
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sp::sdl::is_software_gl(c.gl), c.software) << c.gl;
}

TEST(RendererChoice, AskedForSoftwareGetsTheSoftwareRenderer) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    setenv("SDL_RENDER_DRIVER", "software", 1);
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    std::string why;
    SDL_Renderer* r = sp::sdl::create_window_renderer(w, &why);
    ASSERT_NE(r, nullptr) << SDL_GetError();
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(r, &info), 0);
    EXPECT_STREQ(info.name, "software");
    EXPECT_EQ(why, "SDL_RENDER_DRIVER");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0");
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    unsetenv("SDL_RENDER_DRIVER");
    SDL_Quit();
}

}  // namespace
