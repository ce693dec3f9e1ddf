#pragma once
// The screen (window or offscreen target) size in pixels, set by the backend.
namespace sp::screen {
int width();
int height();
void set_size(int w, int h);  // default 1920 x 1080
}  // namespace sp::screen
