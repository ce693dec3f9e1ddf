#include "platform/core/start_through.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>

#include "platform/core/file_read.h"
#include "platform/core/reflection.h"

namespace sp {

std::string first_scene(const Engine& engine, const std::string& boot, const std::string& scene) {
    std::error_code ec;
    const bool via_boot =
        scene != boot && std::filesystem::exists(std::filesystem::path(engine.scene_dir()) / (boot + ".json"), ec);
    return via_boot ? boot : scene;
}

std::optional<std::string> start_through(Engine& engine, const std::string& boot, const std::string& scene, float dt,
                                         SceneBuild* first_built) {
    const std::string first = first_scene(engine, boot, scene);
    const bool via_boot = first != scene;
    std::optional<std::string> err;
    if (first_built && first_built->scene() == first) {
        first_built->step(std::numeric_limits<double>::infinity());
        auto roots = first_built->result();
        err = roots ? engine.load_scene_now(first, std::move(*roots)) : first_built->error();
    } else {
        err = engine.load_scene_now(first);
    }
    if (err) return "scene '" + first + "' not loaded: " + *err;
    if (!via_boot) return std::nullopt;
    std::optional<std::string> failed;
    auto before = engine.set_load_failure_handler([&failed](const std::string& what) { failed = what; });
    engine.load_scene(scene);
    engine.step(dt);
    engine.set_load_failure_handler(std::move(before));
    return failed;
}

namespace {
// Every quoted text of a JSON file, keys among them, without parsing it whole (its
// load does that): a text with an escape in it is no id, and is left out.
void quoted_texts(const std::string& json, std::vector<std::string>& out) {
    for (std::size_t at = json.find('"'); at != std::string::npos; at = json.find('"', at + 1)) {
        const std::size_t end = json.find_first_of("\"\\", at + 1);
        if (end == std::string::npos) return;
        if (json[end] == '"') {
            out.emplace_back(json, at + 1, end - at - 1);
            at = end;
            continue;
        }
        // An escape: skip to this text's real end.
        std::size_t i = end;
        while (i < json.size() && json[i] != '"') i += json[i] == '\\' ? 2 : 1;
        if (i >= json.size()) return;
        at = i;
    }
}
}  // namespace

AssetsAhead::AssetsAhead(Engine& engine, const std::vector<std::string>& scenes) : engine_(engine) {
    constexpr std::size_t kMostBytes = 4u << 20;  // as the scene loader reads them
    for (const std::string& name : scenes) {
        std::string text;
        if (read_file(std::filesystem::path(engine.scene_dir()) / (name + ".json"), kMostBytes, text)) continue;
        quoted_texts(text, ids_);
    }
    // A text named twice is read once.
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

bool AssetsAhead::read_some(double budget_ms) {
    const auto start = std::chrono::steady_clock::now();
    while (next_ < ids_.size()) {
        const std::string& text = ids_[next_++];
        engine_.assets().read_ahead(text);
        TypeRegistry::get().find(text);  // a component type's description is made on first find
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budget_ms)
            break;
    }
    return next_ == ids_.size();
}

void read_assets_ahead(Engine& engine, const std::vector<std::string>& scenes) {
    AssetsAhead(engine, scenes).read_some(std::numeric_limits<double>::infinity());
}

}  // namespace sp
