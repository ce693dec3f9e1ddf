#pragma once
// Picks how the window is drawn. Without a GPU, Mesa's software OpenGL (llvmpipe)
// costs about 110 MB (libLLVM and driver memory) and a thread per frame, and SDL's own
// software renderer spends 10 ms a frame on a busy scene; the game's own rasteriser
// draws straight to the window's pixels in a fraction of both. So a machine without a
// GPU gets that, and one with a GPU gets SDL's accelerated renderer. So does a browser
// whose WebGL is drawn in software, where each WebGL frame costs a whole composited
// frame (the rasteriser's 2D canvas is given only the changed pixels).
// SDL_RENDER_DRIVER overrides the choice: "software" asks for the rasteriser, any
// other value for that SDL renderer (a page's ?webgl sets "opengles2").
#include <memory>
#include <string>

#include <SDL.h>

#include "platform/backend/sdl/painter.h"

namespace sp::sdl {

// True when the OpenGL renderer string names a software rasteriser.
bool is_software_gl(const std::string& gl_renderer);

// True when a page's window will be drawn by the rasteriser: there is no WebGL, or it
// draws in software (or SDL_RENDER_DRIVER asks for "software"). Always false on the
// desktop, which decides once its window is open.
bool page_draws_in_software();

// The painter the window is drawn on (vsync where it has it). why, when given,
// receives the reason for the choice, or when none works (nullptr), why each failed.
std::unique_ptr<Painter> create_window_painter(SDL_Window* window, std::string* why = nullptr);

// The game's own rasteriser on the window's pixels, whatever the machine has; nullptr
// when the window has no pixels to give.
std::unique_ptr<Painter> create_raster_painter(SDL_Window* window);

}  // namespace sp::sdl
