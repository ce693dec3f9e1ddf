#pragma once
// The 2D physics world (Box2D 2.4). Only this module includes Box2D.
#include <memory>
#include <optional>

#include "platform/core/engine.h"

namespace sp {

class BoxCollider2D;
class Rigidbody2D;

class PhysicsSystem : public System {
public:
    explicit PhysicsSystem(Engine& engine);
    ~PhysicsSystem() override;
    void run_phase(Phase p) override;  // Phase::Physics: push transforms, step, contacts
    void object_destroyed(GameObject& obj) override;
    void component_added(Component& c) override;

    // Gravity in world units per second squared (default (0, -9.81)).
    void set_gravity(Vec2 g);
    int body_count() const;
    static PhysicsSystem* current();

    // The body's velocity, when the body exists (else nullopt).
    std::optional<Vec2> velocity_of(const Rigidbody2D& rb) const;
    // Sets the body's velocity; false when the body does not exist yet.
    bool set_velocity_of(const Rigidbody2D& rb, Vec2 v);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sp
