/*
 * Picks one of a few fixed orthographic sizes from the screen aspect, once at start, and does
 * nothing without a main camera.
 */
#include "presentation/CameraResize.h"

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "presentation/ScreenRatio.h"

SP_REGISTER(CameraResize)

void CameraResize::reflect(sp::TypeBuilder<CameraResize>&) {}

void CameraResize::on_start() {
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
    float a = ScreenAspect();
    // An aspect of 1.333 fails both outer tests and gets 8.5; 1.777 falls through to the last
    // branch and gets 6.5.
    if (a <= 1.32f) {
        cam->set_orthographic_size(6.5f);
    } else if (a >= 1.78f) {
        cam->set_orthographic_size(6.7f);
    } else if (a > 1.32f && a <= 1.34f) {
        cam->set_orthographic_size(8.5f);
    } else {
        sp::debug_log("eLSE");
        cam->set_orthographic_size(6.5f);
    }
}
