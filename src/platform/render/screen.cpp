#include "platform/render/screen.h"

namespace sp::screen {

namespace {
int g_width = 1920;
int g_height = 1080;
}  // namespace

int width() { return g_width; }
int height() { return g_height; }

void set_size(int w, int h) {
    // A minimised window reports 0 x 0; keep conversions finite.
    g_width = w > 0 ? w : 1;
    g_height = h > 0 ? h : 1;
}

}  // namespace sp::screen

namespace sp::screen {

Viewport fit_viewport(int window_w, int window_h, float min_aspect, float max_aspect) {
    Viewport v{0, 0, window_w, window_h};
    if (window_w <= 0 || window_h <= 0) return v;
    const double a = static_cast<double>(window_w) / window_h;
    if (min_aspect > 0 && a < min_aspect) {
        v.h = static_cast<int>(window_w / static_cast<double>(min_aspect) + 0.5);  // too tall: bars above and below
        v.h = v.h < 1 ? 1 : v.h > window_h ? window_h : v.h;
    } else if (max_aspect > 0 && a > max_aspect) {
        v.w = static_cast<int>(window_h * static_cast<double>(max_aspect) + 0.5);  // too wide: bars left and right
        v.w = v.w < 1 ? 1 : v.w > window_w ? window_w : v.w;
    }
    v.x = (window_w - v.w) / 2;
    v.y = (window_h - v.h) / 2;
    return v;
}

}  // namespace sp::screen
