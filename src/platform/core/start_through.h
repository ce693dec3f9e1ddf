#pragma once
// Starting a run in any scene the way the game reaches it.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_loader.h"

namespace sp {

// Loads boot (the start-up scene, which fills what every later scene reads), runs its
// first frame of dt seconds, and lets scene replace it at that frame's end. A scene
// folder without boot (test fixtures) starts in scene itself, and so does scene ==
// boot. Returns the error text of the load that failed ("scene 'X' not loaded: ...").
// first_built, when given, is the first scene's build, made ahead a slice at a time.
std::optional<std::string> start_through(Engine& engine, const std::string& boot, const std::string& scene, float dt,
                                         SceneBuild* first_built = nullptr);
// The scene start_through() loads first: boot, or scene itself.
std::string first_scene(const Engine& engine, const std::string& boot, const std::string& scene);

// Reads ahead the manifest entries whose ids the scene files name (AssetDB::read_ahead),
// and describes the component types they name, so that their loads find them read and
// checked: off the main thread, while the window waits for the display. A scene that cannot be read is left to its load to report.
void read_assets_ahead(Engine& engine, const std::vector<std::string>& scenes);

// The same a slice at a time, where there is no thread to do it: each read_some() reads
// entries for about budget_ms (at least one), and says when every one is read.
class AssetsAhead {
public:
    AssetsAhead(Engine& engine, const std::vector<std::string>& scenes);
    bool read_some(double budget_ms);

private:
    Engine& engine_;
    std::vector<std::string> ids_;  // every text the scene files hold, ids or not
    std::size_t next_ = 0;
};

}  // namespace sp
