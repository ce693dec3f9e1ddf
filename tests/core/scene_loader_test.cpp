// Scenes as data: loading, the deferred load, survivors, and one clear error for any
// malformed file with nothing half-built left behind.
#include "core/engine_fixture.h"
#include "platform/core/scene_loader.h"

#include <filesystem>
#include <fstream>

using J = std::vector<std::string>;

TEST_F(EngineTest, ASceneLoadsWithItsFieldsAndRunsEveryCreationBeforeAnyStart) {
    ASSERT_FALSE(engine.load_scene_now("core_basic"));
    EXPECT_EQ(engine.active_scene(), "core_basic");
    EXPECT_EQ(Probe::journal, (J{"create root", "create kid", "create keeper", "start root", "start kid", "start keeper"}))
        << "hidden objects are not created";
    sp::ObjectRef root = engine.find("root");
    auto p = root->get_component<Probe>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Number, 3);
    EXPECT_EQ(p->Label, "hi");
    EXPECT_EQ(p->Target, engine.find("kid"));
    EXPECT_EQ(p->Targets.count(), 2);
    EXPECT_EQ(p->Picture.name(), "red");
    EXPECT_EQ(p->Sound.name(), "click");
    EXPECT_FLOAT_EQ(p->Sound.length(), 0.1f);
    EXPECT_EQ(p->Place, sp::Vec3(1, 2, 3));
    EXPECT_NEAR(root->euler_angles().z, 30, 1e-4) << "a number is an angle about z";
    EXPECT_EQ(trace.count("scene"), 1);
}

TEST_F(EngineTest, ALoadRequestedDuringAFrameTakesEffectAfterItAndTheLastRequestWins) {
    ASSERT_FALSE(engine.load_scene_now("core_basic"));
    engine.load_scene("core_basic");
    engine.load_scene("core_other");
    EXPECT_EQ(engine.active_scene(), "core_basic");
    frames(1);
    EXPECT_EQ(engine.active_scene(), "core_other");
    EXPECT_FALSE(engine.find("root").alive()) << "the previous scene's objects are gone";
    EXPECT_TRUE(engine.find("other").alive());
}

TEST_F(EngineTest, AGatedLoadWaitsUntilTheGateOpensAndTheLastRequestStillWins) {
    ASSERT_FALSE(engine.load_scene_now("core_basic"));
    bool files_here = false;
    engine.set_load_gate([&] { return files_here; });
    engine.load_scene("core_other");
    frames(5);
    EXPECT_EQ(engine.active_scene(), "core_basic") << "held while the gate is shut";
    EXPECT_TRUE(engine.load_pending());
    EXPECT_TRUE(engine.find("root").alive()) << "the scene keeps running meanwhile";
    engine.load_scene("core_basic");
    engine.load_scene("core_other");
    files_here = true;
    frames(1);
    EXPECT_EQ(engine.active_scene(), "core_other");
    EXPECT_FALSE(engine.load_pending());
    EXPECT_EQ(trace.count("scene"), 2) << "one load, not one per request";
}

TEST_F(EngineTest, ObjectsMarkedToSurviveOutliveLoadsAndOnceObjectsAreNotRemade) {
    ASSERT_FALSE(engine.load_scene_now("core_basic"));
    sp::ObjectRef keeper = engine.find("keeper");
    keeper->dont_destroy_on_load();
    Probe::journal.clear();
    for (int i = 0; i < 3; ++i) {
        engine.load_scene(i % 2 ? "core_basic" : "core_other");
        frames(1);
    }
    EXPECT_TRUE(keeper.alive());
    EXPECT_EQ(engine.find_all("keeper").size(), 1u) << "a once object is made only when none survives";
    for (const std::string& step : Probe::journal)
        EXPECT_EQ(step.find("keeper"), std::string::npos) << "the copy built to be checked never starts: " << step;
}

TEST_F(EngineTest, AMissingSceneIsOneWarningAndChangesNothing) {
    ASSERT_FALSE(engine.load_scene_now("core_basic"));
    std::size_t before = engine.object_count();
    engine.load_scene("NoSuchScene");
    frames(1);
    EXPECT_EQ(engine.active_scene(), "core_basic");
    EXPECT_EQ(engine.object_count(), before);
    EXPECT_EQ(trace.count("warning"), 1);
    engine.load_scene("../core_basic");
    frames(1);
    EXPECT_EQ(trace.count("warning"), 2) << "scene names cannot walk out of the scene folder";
}

namespace {
std::string nested_objects(int levels) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) s += R"({"name": "a", "children": [)";
    s += R"({"name": "leaf"})";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s + "]}";
}
std::string objects(int n) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"name": "a"})";
    return s + "]}";
}
}  // namespace

TEST_F(EngineTest, MalformedScenesFailWithOneErrorNamingWhereAndLeaveNothingBehind) {
    struct Case { const char* what; std::string text; std::vector<std::string> mentions; };
    const Case cases[] = {
        {"bad JSON", R"({"objects": [ {"name": "a",, } ]})", {"bad.json", "not valid JSON"}},
        {"not an object list", R"({"objects": 3})", {"bad.json", "objects"}},
        {"unknown top-level key", R"({"objects": [], "camera": 1})", {"unknown key \"camera\""}},
        {"object without a name", R"({"objects": [{"active": true}]})", {"object #0", "name"}},
        {"unknown object key", R"({"objects": [{"name": "a", "colour": 1}]})", {"object 'a'", "\"colour\""}},
        {"unknown component", R"({"objects": [{"name": "a", "components": [{"type": "Nope"}]}]})",
         {"object 'a'", "component 'Nope'", "unknown component type"}},
        {"unknown field", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Numbr": 1}]}]})",
         {"component 'Probe'", "unknown field \"Numbr\""}},
        {"wrong type", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Number": "three"}]}]})",
         {"field 'Number'", "expected an integer"}},
        {"wrong list entry", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Numbers": [1, true]}]}]})",
         {"field 'Numbers'", "entry 1"}},
        {"missing sprite", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Picture": "test/green"}]}]})",
         {"field 'Picture'", "no sprite with id 'test/green'"}},
        {"missing clip", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Sound": "ui/boom"}]}]})",
         {"field 'Sound'", "no clip with id 'ui/boom'"}},
        {"dangling reference", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Target": "ghost"}]}]})",
         {"object 'a'", "field 'Target'", "no object with id 'ghost'"}},
        {"ambiguous reference",
         R"({"objects": [{"name": "t"}, {"name": "t"}, {"name": "a", "components": [{"type": "Probe", "Target": "t"}]}]})",
         {"field 'Target'", "distinct"}},
        {"duplicate id", R"({"objects": [{"name": "a", "id": "x"}, {"name": "b", "id": "x"}]})", {"object 'b'", "used twice"}},
        {"class-wide field", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Counter": 2}]}]})",
         {"field 'Counter'", "class-wide"}},
        {"bad position", R"({"objects": [{"name": "a", "children": [{"name": "b", "position": [1]}]}]})",
         {"object 'a/b'", "position"}},
        // Numbers whose conversion to the field's type would be undefined.
        {"a position beyond the float range", R"({"objects": [{"name": "a", "position": [1e300, 0, 0]}]})",
         {"object 'a'", "\"position\"", "float range"}},
        {"a float field beyond its range", R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Speed": -1e40}]}]})",
         {"field 'Speed'", "out of range"}},
        {"an int field beyond its range",
         R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Number": 4294967296}]}]})",
         {"field 'Number'", "out of range"}},
        // Depth and size that would exhaust the stack or memory.
        {"objects nested 40 deep", nested_objects(40), {"object #0 under 'a/a", "nested deeper than 32 levels"}},
        {"a value nested 5,000 deep",
         R"({"objects": [{"name": "a", "components": [{"type": "Probe", "Numbers": )" + std::string(5000, '[') +
             std::string(5000, ']') + "}]}]}",
         {"bad.json", "nested deeper than 100 levels"}},
        {"2,001 objects", objects(2001), {"object #2000", "more than 2000 objects"}},
    };
    for (const Case& c : cases) {
        std::size_t before = engine.object_count();
        sp::SceneLoader loader(engine);
        auto built = loader.build_from_text(c.text, "bad.json");
        EXPECT_FALSE(built) << c.what;
        for (const auto& m : c.mentions)
            EXPECT_NE(loader.error().find(m), std::string::npos) << c.what << ": '" << loader.error() << "' lacks '" << m << "'";
        EXPECT_EQ(loader.error().find('\n'), std::string::npos) << c.what << ": one line";
        EXPECT_EQ(engine.object_count(), before) << c.what << ": nothing half-built remains";
    }
    EXPECT_TRUE(Probe::journal.empty()) << "no step of a failed scene ever runs";
}

// A page builds its first scene a slice a task: the scene that comes in is the one a
// whole build gives, and a build that fails or is dropped half way leaves nothing.
TEST_F(EngineTest, ASceneBuiltASliceAtATimeLoadsAsAWholeBuildDoes) {
    const std::size_t before = engine.object_count();
    {
        sp::SceneBuild dropped(engine, "core_basic");
        ASSERT_FALSE(dropped.step(0));
        ASSERT_FALSE(dropped.step(0));
    }
    EXPECT_EQ(engine.object_count(), before) << "a build dropped half way leaves nothing";

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "shapeplay-scene-build";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bad.json")
        << R"({"objects": [{"name": "a"}, {"name": "b", "components": [{"type": "Probe", "Numbr": 1}]}]})";
    const std::string scenes = engine.scene_dir();
    engine.set_scene_dir(dir.string());
    sp::SceneBuild bad(engine, "bad");
    int slices = 1;
    while (!bad.step(0)) ++slices;
    EXPECT_GT(slices, 2);
    EXPECT_FALSE(bad.result());
    EXPECT_NE(bad.error().find("unknown field \"Numbr\""), std::string::npos) << bad.error();
    EXPECT_EQ(engine.object_count(), before) << "a failed build leaves nothing";
    engine.set_scene_dir(scenes);

    sp::SceneBuild build(engine, "core_basic");
    slices = 1;
    while (!build.step(0)) ++slices;
    EXPECT_GT(slices, 3) << "the text, each object and each component's fields, a slice each";
    EXPECT_TRUE(Probe::journal.empty()) << "nothing runs before the scene comes in";
    auto roots = build.result();
    ASSERT_TRUE(roots) << build.error();
    ASSERT_FALSE(engine.load_scene_now("core_basic", std::move(*roots)));
    EXPECT_EQ(engine.active_scene(), "core_basic");
    EXPECT_EQ(Probe::journal, (J{"create root", "create kid", "create keeper", "start root", "start kid", "start keeper"}));
    auto p = engine.find("root")->get_component<Probe>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Number, 3);
    EXPECT_EQ(p->Target, engine.find("kid"));
    EXPECT_EQ(trace.count("scene"), 1);
}
