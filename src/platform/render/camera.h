#pragma once
// Orthographic camera. The main camera is the first Camera in scene order.
// Screen points are pixels with the origin at the bottom-left and z the depth in front
// of the camera (world z minus camera z).
#include "platform/core/reflection.h"

namespace sp {

class Camera : public Component {
    SP_COMPONENT(Camera)
public:
    static Camera* main();  // nullptr when the scene has none
    float orthographic_size() const { return orthographic_size_; }
    void set_orthographic_size(float s) { orthographic_size_ = s; }
    Vec3 world_to_screen(Vec3 world) const;
    Vec3 screen_to_world(Vec3 screen) const;
    float pixels_per_unit() const;  // screen height / (2 * orthographic size)

    // Scene fields: "orthographic_size" (default 5), "background" colour.
    float orthographic_size_ = 5.0f;
    Color background_{0.93f, 0.96f, 1.0f, 1.0f};
};

}  // namespace sp
