/*
 * Logs the screen aspect at start, even when there is no main camera, then sets that camera's
 * orthographic size from it.
 */
#include "presentation/CameraResize_Triva.h"

#include "platform/core/engine.h"
#include "platform/core/float_text.h"
#include "platform/render/camera.h"
#include "presentation/ScreenRatio.h"

SP_REGISTER(CameraResize_Triva)

void CameraResize_Triva::reflect(sp::TypeBuilder<CameraResize_Triva>&) {}

void CameraResize_Triva::on_start() {
    float a = ScreenAspect();
    sp::debug_log(sp::float_text(a));
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
    // Only aspects above 1.32 and up to 1.34 get the larger size: 1.333 gives 6.0, while 1.25, 1.5
    // and 2.0 all give 5.0.
    if (a <= 1.32f) {
        cam->set_orthographic_size(5.0f);
    } else if (a >= 1.78f) {
        cam->set_orthographic_size(5.0f);
    } else if (a > 1.32f && a <= 1.34f) {
        cam->set_orthographic_size(6.0f);
    } else {
        sp::debug_log("eLSE");
        cam->set_orthographic_size(5.0f);
    }
}
