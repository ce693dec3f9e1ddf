// Touches on colliders: hit order, drags while held, release to the same object.
#include <gtest/gtest.h>

#include "input_rig.h"
#include "platform/render/scene_fade.h"

namespace sp::test {
namespace {

TEST(ColliderHit, TopmostBySortingOrderThenSceneOrder) {
    InputRig rig;
    ObjectRef low = rig.collider("Low", {0, 0, 0}, {2, 2}, 1);
    ObjectRef high_first = rig.collider("HighFirst", {0, 0, 0}, {2, 2}, 5);
    ObjectRef high_later = rig.collider("HighLater", {0.5f, 0, 0}, {2, 2}, 5);
    ObjectRef no_renderer = rig.collider("NoRenderer", {0, 0, 0}, {2, 2});  // order 0
    Vec2 centre = rig.screen_of_world({0.1f, 0, 0});
    EXPECT_EQ(rig.input.collider_at(centre), high_later);

    // Off HighLater's left edge only the others are under the point.
    EXPECT_EQ(rig.input.collider_at(rig.screen_of_world({-0.9f, 0, 0})), high_first);
    high_first->get_component<BoxCollider2D>()->set_enabled(false);
    EXPECT_EQ(rig.input.collider_at(rig.screen_of_world({-0.9f, 0, 0})), low) << "a disabled collider takes nothing";
    low->set_active(false);
    EXPECT_EQ(rig.input.collider_at(rig.screen_of_world({-0.9f, 0, 0})), no_renderer) << "a hidden object takes nothing";
    EXPECT_TRUE(rig.input.collider_at(rig.screen_of_world({3, 3, 0})).is_null());

    rig.tap(centre);
    EXPECT_EQ(rig.probe(high_later).count("down"), 1);
    EXPECT_EQ(rig.probe(high_first).count("down") + rig.probe(no_renderer).count("down"), 0);
}

TEST(ColliderHit, UsesTheMainCamera) {
    InputRig rig;
    rig.camera->set_position({10, 2, -10});
    rig.camera->get_component<Camera>()->set_orthographic_size(2.5f);
    ObjectRef o = rig.collider("Piece", {10.9f, 2, 0}, {0.4f, 0.4f});
    // 1080 / (2 * 2.5) = 216 px per unit: the piece is 0.9 units right of the centre.
    EXPECT_EQ(rig.input.collider_at({960 + 0.9f * 216, 540}), o);
    EXPECT_TRUE(rig.input.collider_at({960, 540}).is_null());
}

// A picture shown in one frame and touched in the next hears of the touch before the
// frame's start steps would run: its start (which records its home and collider) must
// come first.
TEST(PointerNotices, AComponentStartsBeforeItsFirstNotice) {
    InputRig rig;
    ObjectRef a = rig.engine.create_object("A");
    a->set_active(false);
    a->add_component<BoxCollider2D>().set_size({1, 1});
    a->add_component<InputProbe>();
    rig.frame();
    a->set_active(true);  // created now; its start is due in the next frame
    InputProbe& p = rig.probe(a);
    ASSERT_FALSE(p.started());
    rig.tap(rig.screen_of_world({0, 0, 0}));
    ASSERT_EQ(p.count("down"), 1);
    EXPECT_TRUE(p.notices.front().after_start) << "touch down before the start step";
}

TEST(PointerNotices, DragEveryFrameWhileHeldEvenOffTheObject) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
    InputProbe& p = rig.probe(a);
    rig.input.pointer_down(rig.screen_of_world({0, 0, 0}));
    rig.frame();
    ASSERT_EQ(p.notices.size(), 2u);
    EXPECT_EQ(p.notices[0].kind, "down");
    EXPECT_EQ(p.notices[1].kind, "drag") << "the down frame drags too, after the down";

    Vec2 far = rig.screen_of_world({4, 3, 0});
    rig.input.pointer_move(far);
    rig.frames(4);  // no moves in three of them: drags still come
    EXPECT_EQ(p.count("drag"), 5);
    EXPECT_EQ(p.notices.back().pointer, far) << "a drag reads the pointer's current position";
    EXPECT_EQ(rig.input.touched_object(), a);

    rig.input.pointer_up();
    rig.frames(3);
    EXPECT_EQ(p.count("release"), 1);
    EXPECT_EQ(p.count("drag"), 5) << "no drags after the release";
    EXPECT_FALSE(rig.input.held());
}

TEST(PointerNotices, ReleaseGoesToTheObjectThatTookTheDown) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {-2, 0, 0}, {1, 1});
    ObjectRef b = rig.collider("B", {2, 0, 0}, {1, 1});
    rig.input.pointer_down(rig.screen_of_world({-2, 0, 0}));
    rig.frame();
    rig.input.pointer_move(rig.screen_of_world({2, 0, 0}));
    rig.frame();
    rig.input.pointer_up();
    rig.frame();
    EXPECT_EQ(rig.probe(a).count("release"), 1);
    EXPECT_TRUE(rig.probe(b).notices.empty()) << "passing over B gives it nothing";
}

TEST(PointerNotices, AMoveAndLiftInOneFrameDragsToTheLiftPoint) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
    InputProbe& p = rig.probe(a);
    rig.input.pointer_down(rig.screen_of_world({0, 0, 0}));
    rig.frame();
    Vec2 lift = rig.screen_of_world({3, 0, 0});
    rig.input.pointer_move(lift);
    rig.input.pointer_up();
    rig.frame();
    ASSERT_GE(p.notices.size(), 2u);
    EXPECT_EQ(p.notices[p.notices.size() - 2].kind, "drag");
    EXPECT_EQ(p.notices[p.notices.size() - 2].pointer, lift);
    EXPECT_EQ(p.notices.back().kind, "release");
}

TEST(PointerNotices, DownAndUpInOneFrameAreAppliedInOrder) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
    rig.input.pointer_down(rig.screen_of_world({0, 0, 0}));
    rig.input.pointer_up();
    rig.frame();
    InputProbe& p = rig.probe(a);
    ASSERT_EQ(p.notices.size(), 2u);
    EXPECT_EQ(p.notices[0].kind, "down");
    EXPECT_EQ(p.notices[1].kind, "release");
    EXPECT_FALSE(rig.input.held());
}

TEST(PointerNotices, ASecondDownWithoutAnUpEndsTheFirstTouch) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {-2, 0, 0}, {1, 1});
    ObjectRef b = rig.collider("B", {2, 0, 0}, {1, 1});
    rig.input.pointer_down(rig.screen_of_world({-2, 0, 0}));
    rig.frame();
    rig.input.pointer_down(rig.screen_of_world({2, 0, 0}));
    rig.frame();
    EXPECT_EQ(rig.probe(a).count("release"), 1);
    EXPECT_EQ(rig.probe(b).count("down"), 1);
    EXPECT_EQ(rig.input.touched_object(), b);
}

TEST(PointerNotices, NoticesToDestroyedOrHiddenObjectsAreSkipped) {
    struct Case {
        const char* what;
        void (*meanwhile)(InputRig&, ObjectRef);
    };
    const Case cases[] = {
        {"destroyed", [](InputRig& r, ObjectRef o) { r.engine.destroy(o); }},
        {"hidden", [](InputRig&, ObjectRef o) { o->set_active(false); }},
        {"parent hidden",
         [](InputRig& r, ObjectRef o) {
             ObjectRef holder = r.engine.create_object("Holder");
             o->set_parent(holder);
             holder->set_active(false);
         }},
    };
    for (const Case& c : cases) {
        InputRig rig;
        ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
        rig.input.pointer_down(rig.screen_of_world({0, 0, 0}));
        rig.frame();
        EXPECT_EQ(InputProbe::journal, (std::vector<std::string>{"A:down", "A:drag"})) << c.what;
        c.meanwhile(rig, a);
        rig.frames(3);
        rig.input.pointer_up();
        rig.frames(2);
        EXPECT_EQ(InputProbe::journal.size(), 2u) << c.what << ": no drag or release after that";
        EXPECT_FALSE(rig.input.held()) << c.what;
    }
}

TEST(PointerNotices, AnObjectDestroyingItselfOnTouchDownGetsNoDrag) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
    rig.probe(a).on_down_action = "destroy";
    rig.input.pointer_down(rig.screen_of_world({0, 0, 0}));
    rig.frame();  // destroyed at the end of this frame
    EXPECT_FALSE(a.alive());
    rig.input.pointer_move(rig.screen_of_world({1, 1, 0}));
    rig.frame();
    rig.input.pointer_up();
    rig.frame();
    EXPECT_EQ(InputProbe::journal, std::vector<std::string>{"A:down"}) << "the same frame's drag is skipped too";
    EXPECT_FALSE(rig.input.held());
}

TEST(PointerNotices, PositionIsTheLatestPointerPoint) {
    InputRig rig;
    EXPECT_EQ(pointer_position(), (Vec2{0, 0}));
    rig.input.pointer_move({100, 200});
    EXPECT_EQ(pointer_position(), (Vec2{0, 0})) << "events apply in the input phase";
    rig.frame();
    EXPECT_EQ(pointer_position(), (Vec2{100, 200}));
    EXPECT_FALSE(rig.input.held());
}

// A tap on "back" while the screen goes dark must not start a second load; once the
// new scene is coming in, it takes touches again.
TEST(PointerNotices, TouchesGoNowhereWhileTheScreenFadesOutAndReachTheSceneFadingIn) {
    InputRig rig;
    SceneFade fade(rig.engine);
    rig.engine.add_system(&fade);
    rig.engine.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
    ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
    ObjectRef ctl = rig.engine.create_object("Controller");
    InputProbe& p = ctl->add_component<InputProbe>();
    Button& b = rig.button("Back", {700, 0, 0}, {100, 100});
    InputRig::bind(b, ctl, "Hit");

    fade.start("input_no_such_scene", {0, 0, 0, 1}, 3);  // a third of a second each way
    rig.tap(rig.screen_of_canvas({700, 0, 0}));
    rig.tap(rig.screen_of_world({0, 0, 0}));
    rig.frames(15);  // 19 frames: still fading out
    rig.input.pointer_down(rig.screen_of_world({0, 0, 0}));
    rig.frame();  // the 20th: dark, the load (which fails here), and the fade-in begins
    rig.input.pointer_up();
    rig.frame();
    EXPECT_TRUE(p.calls.empty());
    EXPECT_TRUE(rig.probe(a).notices.empty());

    ASSERT_TRUE(fade.active());
    rig.tap(rig.screen_of_world({0, 0, 0}));
    rig.tap(rig.screen_of_canvas({700, 0, 0}));
    EXPECT_TRUE(fade.active()) << "the taps came while fading in";
    EXPECT_EQ(rig.probe(a).count("down"), 1);
    EXPECT_EQ(p.calls, std::vector<std::string>{"Hit"});
    rig.engine.remove_system(&fade);
}

TEST(PointerCancel, TheTouchedObjectHearsCancelNotRelease) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
    rig.input.pointer_down(rig.screen_of_world({0, 0, 0}));
    rig.frame();
    rig.input.pointer_move(rig.screen_of_world({2, 0, 0}));
    rig.input.pointer_cancel();
    rig.frame();
    rig.input.pointer_up();  // a late lift of the cancelled touch is nothing
    rig.frames(2);
    EXPECT_EQ(rig.probe(a).count("cancel"), 1);
    EXPECT_EQ(rig.probe(a).count("release"), 0);
    EXPECT_FALSE(rig.input.held());
    EXPECT_TRUE(rig.input.touched_object().is_null());
}

TEST(PointerCancel, NothingHeldMeansNothingToCancel) {
    InputRig rig;
    ObjectRef a = rig.collider("A", {0, 0, 0}, {1, 1});
    rig.tap(rig.screen_of_world({0, 0, 0}));
    rig.input.pointer_cancel();
    rig.frame();
    EXPECT_EQ(rig.probe(a).count("release"), 1);
    EXPECT_EQ(rig.probe(a).count("cancel"), 0);
}

}  // namespace
}  // namespace sp::test
