#include "platform/render/camera.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/render/screen.h"

namespace sp {

SP_REGISTER(Camera)

void Camera::reflect(TypeBuilder<Camera>& t) {
    t.field("orthographic_size", &Camera::orthographic_size_).field("background", &Camera::background_);
}

Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    Camera* found = nullptr;
    Engine::get().for_each_object([&](GameObject& obj) {
        if (found || obj.pending_destroy() || !obj.active_in_hierarchy()) return;
        if (Ref<Camera> c = obj.get_component<Camera>()) found = c.get();
    });
    return found;
}

float Camera::pixels_per_unit() const {
    // A zero or negative size would divide by zero; treat it as a tiny view.
    float size = std::max(orthographic_size_, 1e-4f);
    return static_cast<float>(screen::height()) / (2.0f * size);
}

Vec3 Camera::world_to_screen(Vec3 world) const {
    Vec3 eye = object().position();
    float ppu = pixels_per_unit();
    return {(world.x - eye.x) * ppu + screen::width() * 0.5f, (world.y - eye.y) * ppu + screen::height() * 0.5f,
            world.z - eye.z};
}

Vec3 Camera::screen_to_world(Vec3 screen_point) const {
    Vec3 eye = object().position();
    float ppu = pixels_per_unit();
    return {(screen_point.x - screen::width() * 0.5f) / ppu + eye.x,
            (screen_point.y - screen::height() * 0.5f) / ppu + eye.y, screen_point.z + eye.z};
}

}  // namespace sp
