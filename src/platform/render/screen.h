#pragma once
// The screen (window or offscreen target) size in pixels, set by the backend.
namespace sp::screen {
int width();
int height();
void set_size(int w, int h);  // default 1920 x 1080

// Where the game's screen lies in a window: the largest centred rectangle whose
// width/height stays within [min_aspect, max_aspect] (0: no limit). Outside it the
// backend shows bars, so a window of any shape shows every button whole.
struct Viewport {
    int x = 0, y = 0, w = 0, h = 0;
};
Viewport fit_viewport(int window_w, int window_h, float min_aspect, float max_aspect);
}  // namespace sp::screen
