/*
 * Loads the first scene directly and, if that was boot, requests the wanted scene and steps the
 * engine once, catching a failed load through a temporary handler.
 */
#include "platform/core/start_through.h"

#include <filesystem>

namespace sp {

std::optional<std::string> start_through(Engine& engine, const std::string& boot, const std::string& scene, float dt) {
    std::error_code ec;
    const bool via_boot =
        scene != boot && std::filesystem::exists(std::filesystem::path(engine.scene_dir()) / (boot + ".json"), ec);
    const std::string& first = via_boot ? boot : scene;
    if (auto err = engine.load_scene_now(first)) return "scene '" + first + "' not loaded: " + *err;
    if (!via_boot) return std::nullopt;
    std::optional<std::string> failed;
    // The handler refers to a local variable, so the previous one must be restored before
    // returning.
    auto before = engine.set_load_failure_handler([&failed](const std::string& what) { failed = what; });
    engine.load_scene(scene);
    engine.step(dt);
    engine.set_load_failure_handler(std::move(before));
    return failed;
}

}  // namespace sp
