// Handles resolve to nothing once their object is gone, and calls through them are
// harmless.
#include "core/engine_fixture.h"

TEST_F(EngineTest, DestroyedObjectsResolveToNothingAtTheEndOfTheFrame) {
    sp::ObjectRef a = engine.create_object("a");
    engine.destroy(a);
    EXPECT_TRUE(a.alive()) << "destruction waits for the end of the frame";
    frames(1);
    EXPECT_FALSE(a.alive());
    EXPECT_EQ(a.get(), nullptr);
}

TEST_F(EngineTest, AReusedSlotDoesNotRevivePreviousHandles) {
    sp::ObjectRef a = engine.create_object("a");
    engine.destroy(a);
    frames(1);
    sp::ObjectRef b = engine.create_object("b");
    EXPECT_EQ(a.index(), b.index()) << "the slot is reused";
    EXPECT_FALSE(a.alive());
    EXPECT_TRUE(b.alive());
}

TEST_F(EngineTest, CallsThroughDeadHandlesDoNothingAndWarnOnce) {
    sp::ObjectRef a = engine.create_object("a");
    Probe& p = a->add_component<Probe>();
    sp::Ref<Probe> probe = a->get_component<Probe>();
    ASSERT_EQ(probe.get(), &p);
    engine.destroy(a);
    frames(1);
    trace.events.clear();

    a->set_active(false);
    a->set_position({3, 4, 0});
    EXPECT_EQ(trace.count("warning"), 2) << "one warning per ignored operation";
    EXPECT_EQ(a->position(), sp::Vec3(0, 0, 0)) << "reads give defaults";
    EXPECT_FALSE(probe.alive());
    // The component call runs on an inert stand-in, whose own object is unset.
    probe->Ping();
    EXPECT_EQ(trace.count("warning"), 5);
    EXPECT_NE(Probe::journal.back(), "ping a");
    sp::ObjectRef never;
    never->set_name("x");
    EXPECT_EQ(trace.count("warning"), 6);
}

TEST_F(EngineTest, RoutinesAndCallsOfADestroyedObjectNeverRun) {
    sp::ObjectRef a = engine.create_object("a");
    Probe& p = a->add_component<Probe>();
    p.invoke("Ping", 0.1);
    engine.destroy(a);
    frames(20);
    EXPECT_TRUE(Probe::journal.empty() || Probe::journal.back() != "ping a");
    EXPECT_EQ(engine.pending_call_count(), 0u);
}
