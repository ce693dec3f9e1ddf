#include "platform/physics/rigidbody_2d.h"

#include "platform/physics/physics_system.h"

namespace sp {

SP_REGISTER(Rigidbody2D)

void Rigidbody2D::reflect(TypeBuilder<Rigidbody2D>& t) { t.field("gravity_scale", &Rigidbody2D::gravity_scale_); }

// Taken into the body at the next physics step.
void Rigidbody2D::set_gravity_scale(float g) { gravity_scale_ = g; }

Vec2 Rigidbody2D::velocity() const {
    if (const PhysicsSystem* s = PhysicsSystem::current())
        if (auto v = s->velocity_of(*this)) return *v;
    return pending_velocity_;
}

void Rigidbody2D::set_velocity(Vec2 v) {
    if (PhysicsSystem* s = PhysicsSystem::current(); s && s->set_velocity_of(*this, v)) {
        has_pending_velocity_ = false;
        return;
    }
    pending_velocity_ = v;
    has_pending_velocity_ = true;
}

}  // namespace sp
