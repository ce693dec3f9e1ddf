#pragma once
// An engine with the physics and tween systems, boxes made in code, and a component
// that records its contacts.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_system.h"

namespace physics_test {

constexpr float kDt = 1.0f / 60;

// Records every contact notice; runs an optional action inside it.
class ContactProbe : public sp::Component {
    SP_COMPONENT(ContactProbe)
public:
    void on_contact(sp::ObjectRef other) override {
        seen.push_back(other);
        started_at_every_contact = started_at_every_contact && started();
        if (action) action(other);
    }
    int count_with(sp::ObjectRef other) const {
        int n = 0;
        for (sp::ObjectRef r : seen) n += r == other;
        return n;
    }
    std::vector<sp::ObjectRef> seen;
    bool started_at_every_contact = true;
    std::function<void(sp::ObjectRef)> action;
};

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() {
        engine.add_system(&physics);
        engine.add_system(&tweens);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(kDt);
    }

    struct Box {
        sp::ObjectRef obj;
        sp::BoxCollider2D* collider;
        ContactProbe* probe;
        sp::Rigidbody2D* body;  // nullptr for a kinematic box
    };
    // A box of the given size; with gravity set it gets a Rigidbody2D (dynamic).
    Box make_box(const char* name, sp::Vec3 pos, sp::Vec2 size = {1, 1}, std::optional<float> gravity = {},
                 sp::ObjectRef parent = {}) {
        sp::ObjectRef r = engine.create_object(name, parent);
        r->set_local_position(pos);
        auto& c = r->add_component<sp::BoxCollider2D>();
        c.set_size(size);
        sp::Rigidbody2D* rb = nullptr;
        if (gravity) {
            rb = &r->add_component<sp::Rigidbody2D>();
            rb->set_gravity_scale(*gravity);
        }
        auto& probe = r->add_component<ContactProbe>();
        return {r, &c, &probe, rb};
    }

    sp::Engine engine;
    sp::PhysicsSystem physics{engine};
    sp::TweenSystem tweens{engine};
};

}  // namespace physics_test
