#include "presentation/CameraResize_Triva.h"

#include <charconv>
#include <string>

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "presentation/ScreenRatio.h"

SP_REGISTER(CameraResize_Triva)

void CameraResize_Triva::reflect(sp::TypeBuilder<CameraResize_Triva>&) {}

namespace {
// Shortest text that reads back as the same float ("2", "1.7777778").
std::string FloatText(float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}
}  // namespace

void CameraResize_Triva::on_start() {
    float a = ScreenAspect();
    sp::debug_log(FloatText(a));
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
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
