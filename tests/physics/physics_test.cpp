// 2D physics: trigger contacts between dragged, tweened and resting boxes; gravity;
// disabled and hidden colliders; changes made inside contact notices.
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "physics/physics_fixture.h"

namespace physics_test {

// Stays outside the unnamed namespace because the class belongs to physics_test and its member
// must be defined in a namespace that encloses it. The probe offers no scene fields, so its
// reflect body is empty.
SP_REGISTER(ContactProbe)
void ContactProbe::reflect(sp::TypeBuilder<ContactProbe>&) {}

namespace {

using sp::ObjectRef;
using sp::Vec2;
using sp::Vec3;
namespace tw = sp::tween;

// --- contacts -----------------------------------------------------------------------

TEST_F(PhysicsTest, ADraggedPictureTouchesAShapeOnceWhileTheyOverlap) {
    // The shape has no Rigidbody2D, so the picture supplies the one that a pair needs. Its gravity
    // of 0 leaves the drag as the only thing that moves it.
    Box shape = make_box("shape", {0, 0, 0});
    Box picture = make_box("picture", {-5, 0, 0}, {1, 1}, 0.0f);  // at rest until dragged
    frames(1);
    // The drag moves it a little every frame, as the pointer does.
    for (int k = 1; k <= 20; ++k) {
        picture.obj->set_position({-5 + 0.25f * k, 0, 0});
        frames(1);
        // Both boxes are 1 wide, so their edges meet when the centres are 1 apart. That is step
        // 16, where -5 + 0.25 * 16 = -1; from there on the count must stay at 1.
        const bool overlapping = -5 + 0.25f * k >= -1.0f;  // touching edges count
        EXPECT_EQ(picture.probe->count_with(shape.obj), overlapping ? 1 : 0) << "step " << k;
    }
    // Wiggling inside the shape does not begin the contact again.
    for (int k = 0; k < 30; ++k) {
        // The offset never exceeds 0.2 in x and 0.1 in y, so the boxes overlap in every one of
        // these frames.
        picture.obj->set_position({0.2f * std::sin(k * 0.5f), 0.1f, 0});
        frames(1);
    }
    EXPECT_EQ(picture.probe->count_with(shape.obj), 1);
    EXPECT_EQ(shape.probe->count_with(picture.obj), 1);
    EXPECT_EQ(picture.probe->seen.size(), 1u);
    EXPECT_EQ(shape.probe->seen.size(), 1u);
    // Out and back in: a new contact.
    picture.obj->set_position({-5, 0, 0});
    frames(2);
    picture.obj->set_position({0.3f, 0, 0});
    frames(1);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 2);
    EXPECT_EQ(shape.probe->count_with(picture.obj), 2);
}

TEST_F(PhysicsTest, ATweenedBoxTouchesARestingRigidbody) {
    struct Case { const char* what; bool tween_parent; } cases[] = {
        {"the box itself moves", false},
        {"its parent moves", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef parent = engine.create_object("parent");
        Box mover = make_box("mover", {-5, 3, 0}, {1, 1}, {}, parent);
        Box rest = make_box("rest", {0, 3, 0}, {1, 1}, 0.0f);
        ObjectRef moved = c.tween_parent ? parent : mover.obj;
        // Either way the mover travels from x = -5 to x = 5 in one second and passes right through
        // the resting box at 0. In the parent case the mover's local position never changes, so
        // the contact depends on its world position being followed. 70 frames cover the 60 of the
        // tween with some to spare.
        tw::move_to(moved, moved->position() + Vec3{10, 0, 0}, {.time = 1, .ease = sp::Ease::linear});
        frames(70);
        EXPECT_EQ(mover.probe->count_with(rest.obj), 1);
        EXPECT_EQ(rest.probe->count_with(mover.obj), 1);
        // Both cases use the same places, so the first boxes must be gone before the next ones are
        // made, or they would add contacts of their own.
        sp::destroy(parent);
        sp::destroy(rest.obj);
        frames(1);
    }
}

// A contact needs one dynamic body, but it is reported to both probes, including the one on the
// box without a Rigidbody2D.
TEST_F(PhysicsTest, APairNeedsARigidbodyOnAtLeastOneSide) {
    struct Case { const char* what; std::optional<float> a, b; bool contact; } cases[] = {
        {"two kinematic", {}, {}, false},
        {"kinematic and dynamic", {}, 0.0f, true},
        {"two dynamic", 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box a = make_box("a", {-3, 0, 0}, {1, 1}, c.a);
        Box b = make_box("b", {0, 0, 0}, {1, 1}, c.b);
        frames(1);
        // The edges meet near step 20, where -3 + 0.1 * 20 = -1, and the last step puts a exactly
        // over b. The kinematic pair therefore overlaps for many frames and must still stay
        // silent.
        for (int k = 1; k <= 30; ++k) {
            a.obj->set_position({-3 + 0.1f * k, 0, 0});
            frames(1);
        }
        EXPECT_EQ(a.probe->count_with(b.obj), c.contact ? 1 : 0);
        EXPECT_EQ(b.probe->count_with(a.obj), c.contact ? 1 : 0);
        sp::destroy(a.obj);
        sp::destroy(b.obj);
        frames(1);
    }
}

// The boxes are 0.5 apart and 1 wide, so they overlap throughout and the enabled flag alone
// decides whether there is a contact.
TEST_F(PhysicsTest, ADisabledColliderMakesNoContactAndFiresAgainWhenEnabled) {
    Box shape = make_box("shape", {0, 0, 0});
    Box picture = make_box("picture", {0.5f, 0, 0}, {1, 1}, 0.0f);
    shape.collider->set_enabled(false);
    frames(5);
    EXPECT_TRUE(picture.probe->seen.empty());
    EXPECT_TRUE(shape.probe->seen.empty());
    EXPECT_FALSE(shape.collider->contains_world_point({0, 0}));

    shape.collider->set_enabled(true);
    // The point test follows the flag at once, with no frame in between, while the contact is
    // expected only after the next step.
    EXPECT_TRUE(shape.collider->contains_world_point({0, 0}));
    frames(1);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 1);
    frames(5);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 1);

    // Off and on again while still overlapping: the pair begins again.
    shape.collider->set_enabled(false);
    frames(2);
    shape.collider->set_enabled(true);
    frames(1);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 2);
    EXPECT_EQ(shape.probe->count_with(picture.obj), 2);

    // Switching off and on between two frames is no change at all.
    picture.collider->set_enabled(false);
    picture.collider->set_enabled(true);
    // No step ran while the collider was off, so the overlap was never seen to end and the count
    // stays at 2.
    frames(3);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 2);
}

TEST_F(PhysicsTest, AnObjectShownThisFrameStartsBeforeItsFirstContact) {
    Box shape = make_box("shape", {0, 0, 0});
    ObjectRef tray = engine.create_object("tray");
    tray->set_active(false);
    Box picture = make_box("picture", {0.5f, 0, 0}, {1, 1}, 0.0f, tray);
    frames(1);
    tray->set_active(true);  // the picture is created now; its start is due next frame
    ASSERT_FALSE(picture.probe->started());
    frames(1);
    // The started flag below begins as true, so without this check the test would also pass if no
    // contact came at all.
    ASSERT_EQ(picture.probe->count_with(shape.obj), 1);
    // The probe combines the flag with started() at each notice, so a single contact before the
    // start would leave it false for good.
    EXPECT_TRUE(picture.probe->started_at_every_contact);
}

TEST_F(PhysicsTest, AHiddenObjectMakesNoContactAndFiresAgainWhenShown) {
    ObjectRef group = engine.create_object("group");
    Box shape = make_box("shape", {0, 0, 0}, {1, 1}, {}, group);
    Box picture = make_box("picture", {0.5f, 0, 0}, {1, 1}, 0.0f);
    // Hiding the parent leaves the shape's own active flag set, so this checks that the state of
    // the whole hierarchy counts. The second half of the test hides the picture through its own
    // flag instead.
    group->set_active(false);
    frames(5);
    EXPECT_TRUE(picture.probe->seen.empty());
    EXPECT_FALSE(shape.collider->contains_world_point({0, 0}));
    group->set_active(true);
    frames(1);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 1);
    picture.obj->set_active(false);
    frames(1);
    picture.obj->set_active(true);
    frames(1);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 2);
    EXPECT_EQ(shape.probe->count_with(picture.obj), 2);
}

TEST_F(PhysicsTest, ShrinkingWhileStillOverlappingDoesNotBeginAgain) {
    Box picture = make_box("picture", {0, 0, 0}, {1, 1}, 0.0f);
    Box shape = make_box("shape", {0.2f, 0, 0});
    frames(1);
    ASSERT_EQ(picture.probe->count_with(shape.obj), 1);
    // The drag sets the small size every frame.
    for (int k = 0; k < 10; ++k) {
        // The small box reaches 0.05 and the shape 0.5 from their centres, 0.55 together, and the
        // centres are 0.2 apart. The pair still overlaps, so setting the size again and again must
        // not restart the contact.
        picture.collider->set_size({0.1f, 0.1f});
        frames(1);
    }
    EXPECT_EQ(picture.probe->count_with(shape.obj), 1);
    // Apart, then grown back into the shape: a new contact.
    shape.obj->set_position({0.8f, 0, 0});
    // At 0.8 apart the small box no longer reaches the shape, since 0.55 is less than 0.8. This
    // step sees the pair end; at full size the reach is 1.0, so growing back begins a new contact.
    frames(1);
    picture.collider->set_size({1, 1});
    frames(1);
    EXPECT_EQ(picture.probe->count_with(shape.obj), 2);
}

TEST_F(PhysicsTest, ContactsUseTheScaledAndOffsetBox) {
    Box rest = make_box("rest", {0, 0, 0}, {1, 1}, 0.0f);
    Box wide = make_box("wide", {1.5f, 0, 0});
    Box offset = make_box("offset", {3, 5, 0});
    // The centre becomes (3 - 2.5, 5 - 5) = (0.5, 0), which overlaps rest although the object
    // itself stands far away.
    offset.collider->offset_ = {-2.5f, -5};  // scene field: the box sits on rest
    frames(2);
    EXPECT_EQ(rest.probe->count_with(wide.obj), 0);
    EXPECT_EQ(rest.probe->count_with(offset.obj), 1);
    // Before this the two boxes reach 0.5 + 0.5 = 1 across a distance of 1.5. Three times as wide,
    // the reach is 1.5 + 0.5 = 2.
    wide.obj->set_local_scale({3, 1, 1});  // 3 wide now: reaches rest
    frames(1);
    EXPECT_EQ(rest.probe->count_with(wide.obj), 1);
    // A zero scale folds the box away: no contact, no touch.
    offset.obj->set_local_scale({0, 0, 1});
    frames(1);
    // The box's own centre would lie inside a box of any area, so a false answer here shows that
    // nothing is left of it.
    EXPECT_FALSE(offset.collider->contains_world_point(offset.collider->world_center()));
    offset.obj->set_local_scale({1, 1, 1});
    frames(1);
    EXPECT_EQ(rest.probe->count_with(offset.obj), 2);
}

TEST_F(PhysicsTest, WorldBoxIsSizeTimesWorldScaleAroundThePositionPlusOffset) {
    ObjectRef parent = engine.create_object("parent");
    parent->set_local_scale({2, -3, 1});
    Box b = make_box("b", {1, 1, 0}, {2, 1}, {}, parent);
    b.collider->offset_ = {0.5f, 0};
    // The parent's scale applies to size, position and offset alike. The size is 2 * 2 by 1 * 3,
    // with the sign of the -3 dropped. The centre is 2 * (1 + 0.5) = 3 and -3 * 1 = -3, so there
    // the sign does count.
    EXPECT_EQ(b.collider->world_size(), (Vec2{4, 3}));
    EXPECT_EQ(b.collider->world_center(), (Vec2{3, -3}));
    // The box covers x from 1 to 5 and y from -4.5 to -1.5. Apart from the centre, the points lie
    // 0.1 to either side of one of its four edges.
    struct { Vec2 p; bool inside; } points[] = {
        {{3, -3}, true}, {{4.9f, -3}, true}, {{5.1f, -3}, false}, {{1.1f, -1.6f}, true},
        {{3, -1.4f}, false}, {{0.9f, -3}, false}, {{3, -4.4f}, true}, {{3, -4.6f}, false},
    };
    for (auto& q : points)
        EXPECT_EQ(b.collider->contains_world_point(q.p), q.inside) << q.p.x << ", " << q.p.y;
}

TEST_F(PhysicsTest, OutOfRangeSizesAndPositionsLeaveTheWorldWorking) {
    Box tiny = make_box("tiny", {0, 0, 0}, {1e-6f, 1e-6f}, 1.0f);
    // A position that is not a number and, below, an infinite scale share the world with a box
    // that is nearly a point. None of them may spoil the others, which is why tiny must still have
    // a finite height afterwards.
    Box lost = make_box("lost", {std::nanf(""), 0, 0}, {1, 1}, 1.0f);
    Box huge = make_box("huge", {0, 0, 0});
    huge.obj->set_local_scale({std::numeric_limits<float>::infinity(), 1, 1});
    frames(10);
    EXPECT_TRUE(std::isfinite(tiny.obj->position().y));
    EXPECT_LT(tiny.obj->position().y, 0.0f);  // it falls like any other body
    // Back in range, everything makes contact as usual.
    tiny.collider->set_size({1, 1});
    tiny.body->set_gravity_scale(0);
    // Turning gravity off does not stop a body that is already falling, so the speed gained in the
    // ten frames is cleared as well.
    tiny.body->set_velocity({0, 0});
    tiny.obj->set_position({20, 0, 0});
    lost.obj->set_position({20.5f, 0, 0});
    lost.body->set_gravity_scale(0);
    huge.obj->set_local_scale({1, 1, 1});
    // The three boxes now stand at 19.5, 20 and 20.5, so tiny, in the middle, overlaps both
    // neighbours by half a width.
    huge.obj->set_position({19.5f, 0, 0});
    frames(1);
    EXPECT_EQ(tiny.probe->count_with(lost.obj), 1);
    EXPECT_EQ(tiny.probe->count_with(huge.obj), 1);
}

// --- rigid bodies -----------------------------------------------------------------------

TEST_F(PhysicsTest, GravityScaleMovesDynamicBodiesOnlyAlongY) {
    struct Case { const char* what; float gravity; } cases[] = {
        {"falls", 1}, {"falls twice as fast", 2}, {"rests", 0}, {"drifts up", -0.3f}, {"shoots up", -10},
    };
    std::vector<Box> boxes;
    for (const Case& c : cases) {
        // The boxes stand 3 apart so that they cannot touch. The depth of 7 and the turn of 30
        // degrees are there to show that falling changes neither.
        boxes.push_back(make_box(c.what, {static_cast<float>(boxes.size()) * 3, 0, 7}, {1, 1}, c.gravity));
        boxes.back().obj->set_local_euler_angles({0, 0, 30});
    }
    Box still = make_box("kinematic", {-3, 0, 7});
    frames(60);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The distance is half of g times the square of the time: scale 1 gives -4.905 after one
        // second, and scale -0.3 gives about +1.47.
        const float want = -0.5f * 9.81f * cases[i].gravity;  // after one second
        Vec3 p = boxes[i].obj->position();
        // Moving in 60 steps gives a slightly different distance from the formula, hence the 3
        // percent. The added constant covers gravity 0, where the percentage alone would allow no
        // error.
        EXPECT_NEAR(p.y, want, 0.03f * std::fabs(want) + 1e-4f);
        EXPECT_EQ(p.x, static_cast<float>(i) * 3);
        EXPECT_EQ(p.z, 7.0f);
        EXPECT_NEAR(boxes[i].obj->euler_angles().z, 30.0f, 1e-4);
    }
    EXPECT_EQ(still.obj->position(), Vec3(-3, 0, 7));
}

TEST_F(PhysicsTest, AGravityScaleChangedLaterTakesEffectAndHiddenBodiesWait) {
    Box tray = make_box("tray", {0, 0, 0}, {1, 1}, 0.0f);
    Box hidden = make_box("hidden", {5, 0, 0}, {1, 1}, 1.0f);
    // Hidden before the first step with gravity 1, this box would fall at once if hidden bodies
    // were moved.
    hidden.obj->set_active(false);
    frames(30);
    EXPECT_EQ(tray.obj->position(), Vec3(0, 0, 0));
    EXPECT_EQ(hidden.obj->position(), Vec3(5, 0, 0));
    tray.body->set_gravity_scale(-0.3f);
    // Half a second at scale -0.3 lifts the tray by about 0.37 and brings it to a speed of about
    // 1.47, just above the limits below.
    frames(30);
    EXPECT_GT(tray.obj->position().y, 0.3f);
    EXPECT_GT(tray.body->velocity().y, 1.0f);
    hidden.obj->set_active(true);
    frames(30);
    // Half a second of falling from rest is about 1.23 units.
    EXPECT_LT(hidden.obj->position().y, -1.0f);
}

TEST_F(PhysicsTest, ADynamicBodyKeepsItsVelocityWhenItsObjectIsMoved) {
    Box b = make_box("b", {0, 0, 2}, {1, 1}, 0.0f);
    b.body->set_velocity({1, 0});  // before the body exists: kept for it
    frames(60);
    EXPECT_NEAR(b.obj->position().x, 1.0f, 1e-3);
    // The move changes the place and leaves the speed alone: one more second at speed 1 leads from
    // x = 5 to 6, while y stays at 2.
    b.obj->set_position({5, 2, 2});
    frames(60);
    EXPECT_NEAR(b.obj->position().x, 6.0f, 1e-3);
    EXPECT_NEAR(b.obj->position().y, 2.0f, 1e-5);
    EXPECT_EQ(b.obj->position().z, 2.0f);
    EXPECT_NEAR(b.body->velocity().x, 1.0f, 1e-5);
}

TEST_F(PhysicsTest, ARigidbodyAddedLaterMakesTheBodyDynamic) {
    Box b = make_box("b", {0, 0, 0});
    frames(10);
    EXPECT_EQ(b.obj->position(), Vec3(0, 0, 0));
    // The box has already run as a kinematic one for ten frames. The body must change its kind
    // without a second one appearing, so the count at the end is still 1.
    b.obj->add_component<sp::Rigidbody2D>();
    frames(30);
    EXPECT_LT(b.obj->position().y, -0.5f);
    EXPECT_EQ(physics.body_count(), 1);
}

TEST_F(PhysicsTest, ACopiedTemplateGetsABodyOfItsOwn) {
    Box tmpl = make_box("balloon", {0, 0, 0}, {1, 1}, 0.0f);
    Box wall = make_box("wall", {10, 0, 0});
    frames(1);
    ObjectRef copy = sp::instantiate(tmpl.obj, {20, 0, 0});
    frames(1);
    EXPECT_EQ(physics.body_count(), 3);
    auto* copy_collider = copy->get_component<sp::BoxCollider2D>().get();
    ASSERT_NE(copy_collider, nullptr);
    // If the copy shared the template's body, it would lose it when the template is destroyed
    // below. The remaining steps check that the copy still moves and makes contact on its own.
    EXPECT_NE(copy_collider->body, tmpl.collider->body);
    sp::destroy(tmpl.obj);
    frames(1);
    EXPECT_EQ(physics.body_count(), 2);
    // The copy must also have kept its Rigidbody2D, because the wall has none and the pair would
    // otherwise make no contact.
    copy->set_position({10.5f, 0, 0});
    frames(1);
    EXPECT_EQ(wall.probe->count_with(copy), 1);
    EXPECT_EQ(copy->get_component<ContactProbe>()->count_with(wall.obj), 1);
}

TEST_F(PhysicsTest, SceneFieldsAndTheirDefaults) {
    const sp::TypeInfo* box = sp::TypeRegistry::get().find("BoxCollider2D");
    const sp::TypeInfo* rb = sp::TypeRegistry::get().find("Rigidbody2D");
    // Both lookups must succeed before the table below is used, since its rows are read through
    // these pointers.
    ASSERT_TRUE(box && rb);
    struct { const sp::TypeInfo* t; const char* field; const char* type; } fields[] = {
        {box, "size", "vec2"}, {box, "offset", "vec2"}, {box, "enabled", "bool"}, {rb, "gravity_scale", "float"},
    };
    for (auto& f : fields) {
        const sp::FieldInfo* info = f.t->field(f.field);
        ASSERT_TRUE(info) << f.field;
        EXPECT_EQ(info->type, f.type) << f.field;
    }
    // Built without an object or an engine, so the values read here are the plain defaults of the
    // class.
    sp::BoxCollider2D c;
    EXPECT_EQ(c.size(), (Vec2{1, 1}));
    EXPECT_EQ(c.offset(), (Vec2{0, 0}));
    EXPECT_TRUE(c.enabled());
    EXPECT_EQ(sp::Rigidbody2D{}.gravity_scale(), 1.0f);
}

// --- changes inside contact notices ---------------------------------------------------------

TEST_F(PhysicsTest, DestroyingBothObjectsInsideAContactIsSafe) {
    // Only a has a Rigidbody2D, and b and c lie on either side of it, so the possible pairs are a
    // with b and a with c.
    Box a = make_box("a", {0, 0, 0}, {1, 1}, 0.0f);
    Box b = make_box("b", {0.5f, 0, 0});
    Box c = make_box("c", {-0.5f, 0, 0});
    ObjectRef ra = a.obj, rb = b.obj;
    // The references are captured by value because b's probe gets a copy of the same action.
    // Either side may then destroy both objects, including the one whose notice is still running,
    // and an object may be destroyed twice.
    a.probe->action = [this, ra, rb](ObjectRef) {
        sp::destroy(ra);
        sp::destroy(rb);
    };
    b.probe->action = a.probe->action;
    c.probe->action = [](ObjectRef other) { sp::destroy(other); };
    frames(1);
    EXPECT_FALSE(ra.alive());
    EXPECT_FALSE(rb.alive());
    // Whoever spoke first, nobody heard of an object already on its way out.
    int notices = static_cast<int>(c.probe->seen.size());
    EXPECT_LE(notices, 1);
    frames(3);
    // Only c is left, since no action in this test destroys it.
    EXPECT_EQ(physics.body_count(), 1);
    // The world still works.
    Box d = make_box("d", {-0.2f, 0, 0}, {1, 1}, 0.0f);
    // The old action would destroy d at the first touch, so it is cleared before the check that
    // contacts still work.
    c.probe->action = nullptr;
    frames(1);
    EXPECT_EQ(c.probe->count_with(d.obj), 1);
}

TEST_F(PhysicsTest, DisablingTheOtherInsideAContactSilencesItsSide) {
    Box a = make_box("a", {0, 0, 0}, {1, 1}, 0.0f);
    Box b = make_box("b", {0.5f, 0, 0});
    // Both probes get the same action, so the result does not depend on which side is told first.
    // That side switches the other's collider off, and the second notice must then be dropped,
    // leaving one in total.
    auto off = [](ObjectRef other) { other->get_component<sp::BoxCollider2D>()->set_enabled(false); };
    a.probe->action = off;
    b.probe->action = off;
    frames(3);
    EXPECT_EQ(a.probe->seen.size() + b.probe->seen.size(), 1u);
}

// The parameter is the seed of the random changes.
class PhysicsChaos : public PhysicsTest, public ::testing::WithParamInterface<unsigned> {};

// Random changes are made between frames and inside notices, starting with 30 boxes and running
// for 400 frames. The seed makes a failure repeatable with the same standard library; another one
// may draw different numbers from the same generator.
TEST_P(PhysicsChaos, AnyOrderOfChangesInsideAndOutsideContactsIsSafe) {
    std::mt19937 rng(GetParam());
    SCOPED_TRACE("seed " + std::to_string(GetParam()));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto coin = [&] { return pick(2) == 0; };
    std::vector<ObjectRef> objs;
    auto spawn = [&] {
        std::optional<float> g;
        // About half of the boxes get no gravity value and so no Rigidbody2D, which mixes
        // kinematic and dynamic boxes.
        if (coin()) g = static_cast<float>(pick(3)) - 1;  // -1, 0 or 1
        Box b = make_box("box", {static_cast<float>(pick(9)) - 4, static_cast<float>(pick(9)) - 4, 0}, {1, 1}, g);
        objs.push_back(b.obj);
        // The captures by reference belong to the test body and outlive spawn, but b does not, so
        // its object reference is copied. A failed assertion in here leaves only this action; the
        // check after each frame is what ends the test.
        b.probe->action = [&, self = b.obj](ObjectRef other) {
            // Every notice is about a live, visible object.
            ASSERT_TRUE(other.alive());
            ASSERT_FALSE(other->pending_destroy());
            ASSERT_TRUE(other->active_in_hierarchy());
            // The draw runs from 0 to 7, and 7 changes nothing.
            switch (pick(8)) {
                case 0: sp::destroy(other); break;
                case 1: sp::destroy(self); break;
                case 2: other->get_component<sp::BoxCollider2D>()->set_enabled(false); break;
                case 3: self->get_component<sp::BoxCollider2D>()->set_size({0.1f, 0.1f}); break;
                case 4: other->set_active(false); break;
                case 5: objs.push_back(sp::instantiate(self, {0, 0, 0})); break;
                case 6: self->set_position({0.3f, 0.3f, 0}); break;
                default: break;
            }
        };
    };
    for (int i = 0; i < 30; ++i) spawn();
    for (int frame = 0; frame < 400; ++frame) {
        for (int n = pick(4); n > 0; --n) {
            // Taken as a copy, because spawning can grow the list and move its elements.
            ObjectRef o = objs[static_cast<std::size_t>(pick(static_cast<int>(objs.size())))];
            // Destroyed objects stay in the list, so a draw can hit a dead one.
            if (!o.alive()) continue;
            auto* c = o->get_component<sp::BoxCollider2D>().get();
            switch (pick(9)) {
                case 0: sp::destroy(o); break;
                case 1: c->set_enabled(!c->enabled()); break;
                case 2: c->set_size({0.1f + static_cast<float>(pick(20)) / 10, 0.5f}); break;
                case 3: o->set_active(!o->active_self()); break;
                case 4: o->set_position({static_cast<float>(pick(9)) - 4, static_cast<float>(pick(9)) - 4, 0}); break;
                case 5: tw::move_to(o, {static_cast<float>(pick(9)) - 4, 0, 0}, {.time = 0.3f}); break;
                // The width factor is 0, 1 or 2, and 0 folds the box away.
                case 6: o->set_local_scale({static_cast<float>(pick(3)), 1, 1}); break;
                // The limit holds for these spawns only; copies made inside notices can take the
                // list past it.
                case 7: if (objs.size() < 200) spawn(); break;
                // The new parent is drawn from the whole list, so it can be dead, the object
                // itself or one of its own children.
                default: o->set_parent(objs[static_cast<std::size_t>(pick(static_cast<int>(objs.size())))]); break;
            }
        }
        frames(1);
        if (HasFatalFailure()) return;
    }
    // The actions refer to local variables of this test, while the engine belongs to the fixture
    // and lives longer. Clearing them also keeps the last step from making new changes before the
    // count.
    for (ObjectRef o : objs)
        if (o.alive()) o->get_component<ContactProbe>()->action = nullptr;
    frames(1);
    // Copies bring copied children along: count every live collider.
    int live = 0;
    engine.for_each_object([&](sp::GameObject& g) { live += g.get_component<sp::BoxCollider2D>().alive(); });
    // Hidden and disabled colliders are counted too, so each live one must have exactly one body,
    // and the destroyed ones none left over.
    EXPECT_EQ(physics.body_count(), live);
    EXPECT_GT(live, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PhysicsChaos, ::testing::Values(12345u, 7u, 2024u));

}  // namespace
}  // namespace physics_test
