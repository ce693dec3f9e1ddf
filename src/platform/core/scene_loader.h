#pragma once
// Builds a scene from assets/scenes/NAME.json without starting it. Everything is
// checked first; on any fault nothing of the scene remains and error() names file,
// object, component and field.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace sp {

class SceneLoader {
public:
    explicit SceneLoader(Engine& engine) : engine_(engine) {}
    // The new scene's root objects (built, not yet in the world), or nothing.
    std::optional<std::vector<ObjectRef>> build(const std::string& scene_name);
    // Builds from JSON text (tests, fuzzing); file names the source in messages.
    std::optional<std::vector<ObjectRef>> build_from_text(const std::string& text, const std::string& file);
    const std::string& error() const { return error_; }

private:
    Engine& engine_;
    std::string error_;
};

// The same build a slice at a time, where one long task would hold a page up: each
// step() builds for about budget_ms (at least one object, or one component's fields)
// and says when the build is over; result() then gives what build() would. Destroyed
// before its result is taken, it leaves nothing of the scene behind.
class SceneBuild {
public:
    SceneBuild(Engine& engine, const std::string& scene_name);
    ~SceneBuild();
    SceneBuild(const SceneBuild&) = delete;
    SceneBuild& operator=(const SceneBuild&) = delete;

    const std::string& scene() const { return scene_; }
    bool step(double budget_ms);
    // Once over: the new scene's root objects, or nothing (error() says why).
    std::optional<std::vector<ObjectRef>> result();
    const std::string& error() const;

private:
    friend class SceneLoader;  // builds from text through the same steps
    struct State;
    std::string scene_;
    std::unique_ptr<State> s_;
};

}  // namespace sp
