// Starting a run in any scene the way the game reaches it: through the start-up scene.
#include "core/engine_fixture.h"
#include "platform/core/start_through.h"

namespace {

TEST(StartThrough, AStartSceneIsReachedThroughTheStartUpSceneAfterOneOfItsFrames) {
    struct Case {
        const char* what;
        const char* boot;
        const char* scene;
        std::vector<std::string> journal_starts_with;  // what ran first
        std::uint64_t frames;
    } cases[] = {
        {"through the start-up scene", "core_basic", "core_other", {"create root", "create kid"}, 1},
        {"a folder without the start-up scene starts directly", "NoBootHere", "core_other", {"create other"}, 0},
        {"the start-up scene itself", "core_basic", "core_basic", {"create root", "create kid"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp::Engine e;
        ASSERT_FALSE(e.assets().load(std::string(SHAPEPLAY_TEST_FIXTURES) + "/assets"));
        e.set_scene_dir(std::string(SHAPEPLAY_TEST_FIXTURES) + "/scenes");
        Probe::journal.clear();
        ASSERT_FALSE(sp::start_through(e, c.boot, c.scene, 1.0f / 60));
        EXPECT_EQ(e.active_scene(), c.scene);
        EXPECT_EQ(e.frame(), c.frames);
        ASSERT_GE(Probe::journal.size(), c.journal_starts_with.size());
        EXPECT_TRUE(std::equal(c.journal_starts_with.begin(), c.journal_starts_with.end(), Probe::journal.begin()));
        if (c.frames == 1) {
            EXPECT_TRUE(e.find("keeper").alive()) << "what the start-up scene keeps is there";
        }
    }
}

TEST_F(EngineTest, AStartSceneThatCannotLoadIsAnErrorNamingIt) {
    for (const char* boot : {"core_basic", "NoBootHere"}) {
        SCOPED_TRACE(boot);
        trace.events.clear();
        auto err = sp::start_through(engine, boot, "NoSuchScene", 1.0f / 60);
        ASSERT_TRUE(err);
        EXPECT_NE(err->find("scene 'NoSuchScene' not loaded"), std::string::npos) << *err;
        EXPECT_EQ(trace.count("warning"), 0) << "the error is returned, not also warned";
    }
}

}  // namespace
