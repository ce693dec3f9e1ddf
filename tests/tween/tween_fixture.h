/*
 * Steps a bare engine by hand at a fixed 1/60 s, so tests can name the exact frame in which a
 * tween starts or ends. Requests made between calls to frames are picked up by the next step.
 */
#pragma once
// An engine with only the tween system, and objects made in code.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_system.h"

namespace tween_test {

// At this step 0.5 s are 30 frames, the conversion the tween tests rely on.
constexpr float kDt = 1.0f / 60;

class TweenTest : public ::testing::Test {
protected:
    // Runs after both members below are built, so the system can be registered here.
    TweenTest() { engine.add_system(&tweens); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(kDt);
    }
    // An empty parent handle makes an object without a parent, whose local and world positions
    // agree.
    sp::ObjectRef make(const char* name, sp::Vec3 local_position = {}, sp::ObjectRef parent = {}) {
        sp::ObjectRef r = engine.create_object(name, parent);
        r->set_local_position(local_position);
        return r;
    }

    // Declared before tweens, which is built from it; members are destroyed in reverse order, so
    // the engine also outlives the system.
    sp::Engine engine;
    sp::TweenSystem tweens{engine};
};

}  // namespace tween_test

// Copies both arguments first, so an expression with side effects runs once; the do-while makes
// the macro a single statement, usable after an if without braces.
#define EXPECT_VEC3_NEAR(a, b, tol)           \
    do {                                      \
        sp::Vec3 a_ = (a), b_ = (b);          \
        EXPECT_NEAR(a_.x, b_.x, tol) << "x";  \
        EXPECT_NEAR(a_.y, b_.y, tol) << "y";  \
        EXPECT_NEAR(a_.z, b_.z, tol) << "z";  \
    } while (0)
