#pragma once
// The screen's shape as the camera components compare it: width over height, in
// single precision.
#include "platform/render/screen.h"

inline float ScreenAspect() {
    return static_cast<float>(sp::screen::width()) / static_cast<float>(sp::screen::height());
}
