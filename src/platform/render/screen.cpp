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
