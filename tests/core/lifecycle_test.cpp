// Creation on first activation, start before the first every-frame step.
#include "core/engine_fixture.h"

using J = std::vector<std::string>;

TEST_F(EngineTest, ShowingAHiddenObjectCreatesItsComponentsInsideTheCall) {
    sp::ObjectRef a = engine.create_object("a");
    a->set_active(false);
    a->add_component<Probe>();
    sp::ObjectRef child = engine.create_object("kid", a);
    child->add_component<Probe>();
    EXPECT_TRUE(Probe::journal.empty()) << "nothing is created while hidden";
    a->set_active(true);
    EXPECT_EQ(Probe::journal, (J{"create a", "create kid"})) << "within set_active, parent first";
    frames(1);
    EXPECT_EQ(Probe::journal, (J{"create a", "create kid", "start a", "start kid"}));
}

TEST_F(EngineTest, StartRunsOnceBeforeTheFirstUpdate) {
    sp::ObjectRef a = engine.create_object("a");
    a->add_component<Probe>().LogUpdates = true;
    frames(2);
    EXPECT_EQ(Probe::journal, (J{"create a", "start a", "update a", "update a"}));
}

TEST_F(EngineTest, HiddenObjectsTakeNoEveryFrameStep) {
    sp::ObjectRef a = engine.create_object("a");
    a->add_component<Probe>().LogUpdates = true;
    frames(1);
    a->set_active(false);
    frames(2);
    EXPECT_EQ(Probe::journal, (J{"create a", "start a", "update a"}));
}

TEST_F(EngineTest, ACopyOfATemplateIsCreatedInsideTheCopyingCall) {
    sp::ObjectRef tmpl = engine.create_object("spark");
    sp::ObjectRef inner = engine.create_object("glow", tmpl);
    Probe& p = tmpl->add_component<Probe>();
    p.Target = inner;
    p.Numbers = {1, 2};
    Probe::journal.clear();
    sp::ObjectRef copy = engine.instantiate(tmpl, {3, 4, 0}, {0, 0, 0});
    ASSERT_TRUE(copy.alive());
    EXPECT_EQ(Probe::journal, (J{"create spark"}));
    EXPECT_EQ(copy->position(), sp::Vec3(3, 4, 0));
    ASSERT_EQ(copy->child_count(), 1);
    auto cp = copy->get_component<Probe>();
    EXPECT_EQ(cp->Target, copy->child(0)) << "references inside the template point into the copy";
    EXPECT_FALSE(cp->Numbers.same(p.Numbers)) << "lists are copied, not shared";
    EXPECT_EQ(cp->Numbers.items(), p.Numbers.items());
}

TEST_F(EngineTest, FindReturnsTheFirstObjectInSceneOrderActiveOrNot) {
    sp::ObjectRef a = engine.create_object("twin");
    a->set_active(false);
    engine.create_object("twin");
    EXPECT_EQ(engine.find("twin"), a);
    EXPECT_EQ(engine.find_all("twin").size(), 2u);
    engine.destroy(a);
    EXPECT_NE(engine.find("twin"), a) << "objects being destroyed are not found";
}
