#pragma once
// What a window event means for the game: minimised or hidden, it pauses (silent, its
// clock stands, a held touch is cancelled); restored or shown, it goes on; focus lost
// cancels a held touch, as a call or a system gesture does on a phone.
#include <SDL.h>

namespace sp::sdl {

enum class WindowStep { None, Pause, Resume, CancelTouch, Repaint, Resize, Close };

WindowStep window_step(const SDL_WindowEvent& e);

}  // namespace sp::sdl
