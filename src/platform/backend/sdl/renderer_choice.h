#pragma once
// Picks the window's SDL renderer. Without a GPU, Mesa's software OpenGL (llvmpipe)
// costs about 110 MB (libLLVM and driver memory) and a thread per frame, while SDL's
// own software renderer draws this 2D game at 60 fps in a fraction of that memory, so
// a machine without a GPU gets the software renderer. SDL_RENDER_DRIVER (e.g.
// "opengl" or "software") overrides the choice.
#include <string>

#include <SDL.h>

namespace sp::sdl {

// True when the OpenGL renderer string names a software rasteriser.
bool is_software_gl(const std::string& gl_renderer);

// Creates the renderer for the window (vsync where it has it); nullptr with SDL's
// error when none works. why, when given, receives the reason for the choice.
SDL_Renderer* create_window_renderer(SDL_Window* window, std::string* why = nullptr);

}  // namespace sp::sdl
