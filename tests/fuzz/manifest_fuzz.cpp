// Fuzzes the asset manifest reader: whatever the text, it either gives entries whose
// files stay in the asset folder and whose numbers are in range, or errors naming the
// manifest (for the whole file at load, for a broken entry when it is read).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/assets.h"
#include "platform/core/json_outline.h"
#include "platform/core/json_text.h"
#include "platform/core/picture_header.h"
#include "platform/core/sound_header.h"

int fuzz_manifest(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The manifest's shape is judged without a parse, as the parser would judge it
    // (which counts the depth first, even in text that is not JSON).
    std::optional<std::string> parser;
    try {
        sp::parse_json_text(text);
    } catch (const nlohmann::json::exception&) {
        parser = "not valid JSON";
    } catch (const std::runtime_error& e) {
        parser = e.what();
    }
    sp::JsonOutline outline;
    const auto outlined = sp::outline_json(text, sp::kMaxJsonDepth, outline);
    if (outlined.has_value() != parser.has_value()) std::abort();
    if (outlined && *outlined != *parser && parser->find("nested deeper") == std::string::npos) std::abort();
    const std::filesystem::path root = "/nonexistent-fuzz-assets";
    sp::AssetDB db;
    if (auto err = db.load_text(text, root, "fuzz.json")) {
        if (err->rfind("fuzz.json: ", 0) != 0) std::abort();  // the one error names the manifest
        return 0;
    }
    auto inside = [&](const std::filesystem::path& f) {
        auto rel = f.lexically_relative(root);
        return !rel.empty() && *rel.begin() != ".." && f.lexically_normal().string().rfind(root.string() + "/", 0) == 0;
    };
    // Entries are read when asked for: listing them reads every one.
    for (const auto& [id, s] : db.sprites()) {
        if (!inside(s.file)) std::abort();
        if (s.pixel_width < 0 || s.pixel_width > sp::kMaxPictureSide || s.pixel_height < 0 ||
            s.pixel_height > sp::kMaxPictureSide)
            std::abort();
        if (!std::isfinite(s.size.x) || !std::isfinite(s.size.y) || s.size.x < 0 || s.size.y < 0) std::abort();
    }
    for (const auto& [id, c] : db.clips())
        if (!inside(c.file) || !std::isfinite(c.length) || c.length < 0 || c.length > sp::kMaxSoundSeconds) std::abort();
    if (auto err = db.failure(); err && err->rfind("fuzz.json: ", 0) != 0) std::abort();  // a broken entry names it too
    return 0;
}

#ifdef SHAPEPLAY_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzz_manifest(data, size); }
#endif
