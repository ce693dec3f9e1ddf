/*
 * On start, the ScreenAspect value goes straight in as the main camera's orthographic size;
 * without a main camera, only the width and height are logged.
 */
#include "presentation/CameraController.h"

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "presentation/ScreenRatio.h"

SP_REGISTER(CameraController)

void CameraController::reflect(sp::TypeBuilder<CameraController>&) {}

void CameraController::on_start() {
    if (sp::Camera* cam = sp::Camera::main()) cam->set_orthographic_size(ScreenAspect());
    sp::debug_log(sp::screen::width());
    sp::debug_log(sp::screen::height());
}
