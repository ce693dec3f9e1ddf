#pragma once
// SDL mouse and touch events to the game's one pointer. The left mouse button and the
// first finger down drive it; further fingers, other buttons and the mouse events SDL
// makes up from touches (and touches made up from the mouse) are dropped, so a tap
// never counts twice. Coordinates become output pixels with the origin bottom-left.
#include <SDL.h>

#include "platform/input/pointer.h"

namespace sp::sdl {

class PointerEvents {
public:
    explicit PointerEvents(InputSystem& input) : input_(input) {}

    // Window size in window units and the renderer's output size in pixels (they
    // differ on high-DPI screens), and where the game's screen lies in the output
    // (empty: all of it). Call whenever any changes. Touches that start outside the
    // game's screen, on the bars, are dropped.
    void set_sizes(int window_w, int window_h, int output_w, int output_h, SDL_Rect viewport = {0, 0, 0, 0});
    // Feeds the pointer; returns true when the event was a pointer event. While
    // blocked (the advert is up) pointer events are swallowed.
    bool handle(const SDL_Event& e, bool blocked = false);
    // Lets go of a held pointer.
    void release();
    // Takes a held touch away without a release (focus lost, advert shown, the window
    // hidden): what it touched counts nothing.
    void cancel();
    bool held() const { return source_ != Source::None; }

private:
    enum class Source { None, Mouse, Finger };
    Vec2 from_window(float x, float y) const;
    Vec2 from_finger(float x, float y) const;
    Vec2 from_output(float px, float py) const;  // output pixels, top-left origin
    bool on_screen(Vec2 at) const;

    InputSystem& input_;
    Source source_ = Source::None;
    SDL_FingerID finger_ = 0;
    SDL_TouchID touch_ = 0;
    float window_w_ = 1, window_h_ = 1, output_w_ = 1, output_h_ = 1;
    SDL_FRect viewport_{0, 0, 1, 1};
};

}  // namespace sp::sdl
