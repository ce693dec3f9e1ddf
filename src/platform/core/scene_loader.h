#pragma once
// Builds a scene from assets/scenes/NAME.json without starting it. Everything is
// checked first; on any fault nothing of the scene remains and error() names file,
// object, component and field.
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

}  // namespace sp
