// World placement derives from the parent chain; re-parenting can keep it.
#include <cmath>

#include "core/engine_fixture.h"

namespace {
void expect_near(sp::Vec3 a, sp::Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}
}  // namespace

TEST_F(EngineTest, ChildWorldPositionFollowsParentPositionRotationAndScale) {
    sp::ObjectRef parent = engine.create_object("parent");
    parent->set_local_position({10, 0, 0});
    parent->set_local_euler_angles({0, 0, 90});
    parent->set_local_scale({2, 2, 1});
    sp::ObjectRef child = engine.create_object("child", parent);
    child->set_local_position({1, 0, 0});
    expect_near(child->position(), {10, 2, 0}, "rotated by 90 and scaled by 2");
    expect_near(child->lossy_scale(), {2, 2, 1}, "scale multiplies");
    EXPECT_NEAR(child->euler_angles().z, 90, 1e-4);

    child->set_position({10, 4, 0});
    expect_near(child->local_position(), {2, 0, 0}, "world position set through the parent");
}

TEST_F(EngineTest, ReparentingKeepsTheWorldPlacementWhenAsked) {
    sp::ObjectRef trolley = engine.create_object("trolley");
    trolley->set_local_position({5, -2, 0});
    trolley->set_local_scale({0.5f, 0.5f, 1});
    sp::ObjectRef item = engine.create_object("item");
    item->set_local_position({4, -2, 0});
    item->set_local_scale({0.3f, 0.3f, 0.3f});
    item->set_parent(trolley, true);
    expect_near(item->position(), {4, -2, 0}, "world position kept");
    expect_near(item->lossy_scale(), {0.3f, 0.3f, 0.3f}, "world scale kept");
    trolley->translate({-1, 0, 0});
    expect_near(item->position(), {3, -2, 0}, "rides along");
    EXPECT_EQ(trolley->child(0), item);
    EXPECT_EQ(trolley->find_child("item"), item);
}

TEST_F(EngineTest, TranslateMovesAlongTheObjectsOwnAxes) {
    sp::ObjectRef a = engine.create_object("a");
    a->set_local_euler_angles({0, 0, 90});
    a->translate({1, 0, 0});
    expect_near(a->position(), {0, 1, 0}, "x axis points up after a quarter turn");
}

TEST_F(EngineTest, EulerAnglesReadBackWithinZeroTo360) {
    sp::ObjectRef a = engine.create_object("a");
    a->set_local_euler_angles({0, 0, -13.1f});
    EXPECT_NEAR(a->euler_angles().z, 346.9f, 1e-3);
    EXPECT_NEAR(a->local_euler_angles().z, 346.9f, 1e-3);
    a->set_local_euler_angles({0, 0, 720});
    EXPECT_NEAR(a->euler_angles().z, 0, 1e-4);
}

TEST_F(EngineTest, AParentCannotBecomeItsOwnDescendant) {
    sp::ObjectRef a = engine.create_object("a");
    sp::ObjectRef b = engine.create_object("b", a);
    a->set_parent(b);
    EXPECT_FALSE(a->parent().alive());
    EXPECT_EQ(b->parent(), a);
}
