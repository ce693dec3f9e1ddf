#pragma once
// The 2D physics world (Box2D 2.4). Only this module includes Box2D.
#include <memory>

#include "platform/core/engine.h"

namespace sp {

class BoxCollider2D;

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sp
