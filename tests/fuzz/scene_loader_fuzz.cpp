// Fuzzes the scene loader with the game's real component registry: whatever the text,
// a build either gives whole roots or one error line, and leaves nothing behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/scene_loader.h"
#include "platform/platform.h"

namespace {

sp::Platform& platform() {
    static std::unique_ptr<sp::Platform> p = [] {
        sp::PlatformOptions o;
        o.asset_root = SHAPEPLAY_FUZZ_FIXTURES "/assets";
        auto made = std::make_unique<sp::Platform>(o);
        if (made->error()) {
            std::fprintf(stderr, "fuzz: %s\n", made->error()->c_str());
            std::abort();
        }
        // A few of the game's own ids, so that inputs can reach the typed fields.
        sp::AssetDB& db = made->engine().assets();
        for (const char* id : {"shapes/circle", "shapes/star", "objects/ball", "ui/home", "ui/balloon_1", "bg/menu"})
            db.add_sprite({.id = id, .name = std::string(id).substr(std::string(id).find('/') + 1),
                           .file = "x.png", .pixel_width = 256, .pixel_height = 256, .size = {1, 1}});
        for (const char* id : {"shapes/circle", "ui/click", "praise/good_job", "objects/ball"})
            db.add_clip({.id = id, .name = std::string(id).substr(std::string(id).find('/') + 1), .file = "x.wav",
                         .length = 0.5f});
        return made;
    }();
    return *p;
}

}  // namespace

int fuzz_scene_loader(const std::uint8_t* data, std::size_t size) {
    sp::Engine& engine = platform().engine();
    const std::size_t before = engine.object_count();
    std::string text(reinterpret_cast<const char*>(data), size);
    sp::SceneLoader loader(engine);
    auto built = loader.build_from_text(text, "fuzz.json");
    static const bool verbose = std::getenv("SHAPEPLAY_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "%s\n", built ? "built" : loader.error().c_str());
    if (!built) {
        // The one error names the file first. (Names and keys are quoted as written, so
        // a key with a line break in it makes a two-line message: left alone.)
        if (loader.error().rfind("fuzz.json", 0) != 0) std::abort();
        if (engine.object_count() != before) std::abort();  // a failed build must leave nothing
        return 0;
    }
    for (sp::ObjectRef r : *built)
        if (sp::GameObject* g = r.get()) engine.discard_unstarted(*g);
    if (engine.object_count() != before) std::abort();
    return 0;
}

#ifdef SHAPEPLAY_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzz_scene_loader(data, size); }
#endif
