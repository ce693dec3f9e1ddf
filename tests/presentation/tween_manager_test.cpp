// TweenManager::Onstart turns its object back to upright in one call.
#include <string>

#include "presentation/TweenManager.h"
#include "shell/shell_fixture.h"

// Checks the countdown that one Onstart call logs and the angle it leaves, then reaches the same
// method by name. Both tests run a frame and clear the events first, so the logs hold only what
// follows.
class TweenManagerTest : public ShellFixture {};

TEST_F(TweenManagerTest, OnstartCountsDownFrom270ToZeroInOneCall) {
    sp::ObjectRef o = engine().create_object("Spinner");
    o->set_euler_angles({0, 0, 45});
    TweenManager& tm = o->add_component<TweenManager>();
    game().run_frames(1);
    game().clear_events();

    tm.Onstart();

    std::vector<std::string> want{"onStart Called"};
    for (int n = 270; n >= 0; --n) want.push_back(std::to_string(n));
    EXPECT_EQ(game().logs(), want);
    EXPECT_NEAR(o->euler_angles().z, 0.0f, 1e-4f);
}

TEST_F(TweenManagerTest, OnstartIsCallableByName) {
    sp::ObjectRef o = engine().create_object("Spinner");
    o->add_component<TweenManager>();
    game().run_frames(1);
    game().clear_events();
    std::string err;
    ASSERT_TRUE(game().call("TweenManager.Onstart", &err)) << err;
    // The opening line plus the 271 numbers from 270 to 0.
    EXPECT_EQ(game().logs().size(), 272u);
}
