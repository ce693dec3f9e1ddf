#pragma once
// 2D rigid body: makes its object's collider a dynamic body that gravity moves
// (gravity_scale 0 keeps it at rest; negative floats up). The physics system writes
// the body's motion back to the object's transform; a transform changed by game code
// (tweens, drags) is pushed into the body before the next step.
#include "platform/core/math.h"
#include "platform/core/reflection.h"

namespace sp {

class Rigidbody2D : public Component {
    SP_COMPONENT(Rigidbody2D)
public:
    float gravity_scale() const { return gravity_scale_; }
    void set_gravity_scale(float g);
    Vec2 velocity() const;
    void set_velocity(Vec2 v);

    // Scene field "gravity_scale" (default 1).
    float gravity_scale_ = 1.0f;
    // A velocity set before the physics system made the body; applied when it does.
    Vec2 pending_velocity_{};
    bool has_pending_velocity_ = false;
};

}  // namespace sp
