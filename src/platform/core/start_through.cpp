#include "platform/core/start_through.h"

#include <filesystem>

#include "platform/core/file_read.h"
#include "platform/core/json_text.h"

namespace sp {

std::optional<std::string> start_through(Engine& engine, const std::string& boot, const std::string& scene, float dt) {
    std::error_code ec;
    const bool via_boot =
        scene != boot && std::filesystem::exists(std::filesystem::path(engine.scene_dir()) / (boot + ".json"), ec);
    const std::string& first = via_boot ? boot : scene;
    if (auto err = engine.load_scene_now(first)) return "scene '" + first + "' not loaded: " + *err;
    if (!via_boot) return std::nullopt;
    std::optional<std::string> failed;
    auto before = engine.set_load_failure_handler([&failed](const std::string& what) { failed = what; });
    engine.load_scene(scene);
    engine.step(dt);
    engine.set_load_failure_handler(std::move(before));
    return failed;
}

namespace {
void read_ahead_in(const AssetDB& assets, const Json& j) {
    if (j.is_string()) {
        assets.read_ahead(j.get_ref<const std::string&>());
    } else if (j.is_structured()) {
        for (const Json& v : j) read_ahead_in(assets, v);
    }
}
}  // namespace

void read_assets_ahead(Engine& engine, const std::vector<std::string>& scenes) {
    constexpr std::size_t kMostBytes = 4u << 20;  // as the scene loader reads them
    for (const std::string& name : scenes) {
        std::string text;
        if (read_file(std::filesystem::path(engine.scene_dir()) / (name + ".json"), kMostBytes, text)) continue;
        try {
            read_ahead_in(engine.assets(), parse_json_text(text));
        } catch (const std::exception&) {
            // its load says what is wrong
        }
    }
}

}  // namespace sp
