#pragma once
// Starting a run in any scene the way the game reaches it.
#include <optional>
#include <string>

#include "platform/core/engine.h"

namespace sp {

// Loads boot (the start-up scene, which fills what every later scene reads), runs its
// first frame of dt seconds, and lets scene replace it at that frame's end. A scene
// folder without boot (test fixtures) starts in scene itself, and so does scene ==
// boot. Returns the error text of the load that failed ("scene 'X' not loaded: ...").
std::optional<std::string> start_through(Engine& engine, const std::string& boot, const std::string& scene, float dt);

}  // namespace sp
