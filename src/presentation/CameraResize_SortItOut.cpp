/*
 * Chooses the main camera's orthographic size from three aspect bands, once at start; without a
 * main camera nothing happens.
 */
#include "presentation/CameraResize_SortItOut.h"

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "presentation/ScreenRatio.h"

SP_REGISTER(CameraResize_SortItOut)

void CameraResize_SortItOut::reflect(sp::TypeBuilder<CameraResize_SortItOut>&) {}

void CameraResize_SortItOut::on_start() {
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
    float a = ScreenAspect();
    // Both limits belong to the middle band: 1.777 gives 5.0, while 2.0 gives 4.8 and 1.333 gives
    // 5.5.
    if (a >= 1.34f && a <= 1.78f) {
        cam->set_orthographic_size(5.0f);
    } else if (a > 1.78f) {
        cam->set_orthographic_size(4.8f);
    } else if (a < 1.34f) {
        cam->set_orthographic_size(5.5f);
    }
}
