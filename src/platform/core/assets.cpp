#include "platform/core/assets.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

namespace sp {

namespace {
const std::string& empty_text() {
    static const std::string e;
    return e;
}
// Largest first: each copy's [width, height] in pixels.
std::optional<std::string> read_levels(const nlohmann::json& j, std::vector<SpriteLevel>& out) {
    if (!j.is_array()) return "\"levels\" must be a list of [width, height]";
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& p = j[i];
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer() ||
            p[0].get<long long>() < 1 || p[1].get<long long>() < 1 || p[0].get<long long>() > 65536 ||
            p[1].get<long long>() > 65536)
            return "\"levels\"[" + std::to_string(i) + "] must be [width, height], whole numbers from 1 to 65536";
        SpriteLevel l{p[0].get<int>(), p[1].get<int>()};
        if (!out.empty() && std::max(l.width, l.height) >= std::max(out.back().width, out.back().height))
            return "\"levels\"[" + std::to_string(i) + "] is not smaller than the one before it (largest first)";
        out.push_back(l);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path level_file(const SpriteAsset& sprite, std::size_t level) {
    const SpriteLevel& l = sprite.levels.at(level);
    return sprite.levels_dir / (std::to_string(l.width) + "x" + std::to_string(l.height) + ".png");
}

const std::string& Sprite::name() const { return a_ ? a_->name : empty_text(); }
const std::string& Sprite::id() const { return a_ ? a_->id : empty_text(); }
const std::string& AudioClip::name() const { return a_ ? a_->name : empty_text(); }
const std::string& AudioClip::id() const { return a_ ? a_->id : empty_text(); }

std::optional<std::string> AssetDB::load(const std::filesystem::path& root) {
    try {
        return load_checked(root);
    } catch (const nlohmann::json::exception& e) {
        return (root / "manifest.json").string() + ": " + e.what();
    }
}

std::optional<std::string> AssetDB::load_checked(const std::filesystem::path& root) {
    using nlohmann::json;
    root_ = root;
    const auto file = root / "manifest.json";
    std::ifstream in(file);
    if (!in) return "cannot read the asset manifest " + file.string();
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return file.string() + ": not valid JSON";
    auto bad = [&](const std::string& where, const std::string& what) {
        return std::optional<std::string>(file.string() + ": " + where + ": " + what);
    };
    if (j.contains("sprites")) {
        if (!j["sprites"].is_object()) return bad("sprites", "expected an object");
        for (auto& [id, e] : j["sprites"].items()) {
            if (!e.is_object() || !e.contains("file") || !e["file"].is_string())
                return bad("sprite '" + id + "'", "needs a \"file\" text");
            SpriteAsset a;
            a.id = id;
            if (e.contains("name") && !e["name"].is_string()) return bad("sprite '" + id + "'", "\"name\" must be a text");
            a.name = e.value("name", std::filesystem::path(id).filename().string());
            a.file = root / e["file"].get<std::string>();
            if (e.contains("pixels")) {
                const auto& p = e["pixels"];
                if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                    return bad("sprite '" + id + "'", "\"pixels\" must be [width, height]");
                a.pixel_width = p[0].get<int>();
                a.pixel_height = p[1].get<int>();
            }
            if (e.contains("size")) {
                const auto& s = e["size"];
                if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_number())
                    return bad("sprite '" + id + "'", "\"size\" must be [width, height]");
                a.size = {s[0].get<float>(), s[1].get<float>()};
            } else {
                a.size = {a.pixel_width / 256.0f, a.pixel_height / 256.0f};
            }
            if (e.contains("levels")) {
                if (auto err = read_levels(e["levels"], a.levels)) return bad("sprite '" + id + "'", *err);
                a.levels_dir = root / "prepared" / id;
            }
            add_sprite(std::move(a));
        }
    }
    if (j.contains("clips")) {
        if (!j["clips"].is_object()) return bad("clips", "expected an object");
        for (auto& [id, e] : j["clips"].items()) {
            if (!e.is_object() || !e.contains("file") || !e["file"].is_string())
                return bad("clip '" + id + "'", "needs a \"file\" text");
            if (!e.contains("length") || !e["length"].is_number())
                return bad("clip '" + id + "'", "needs a \"length\" in seconds");
            ClipAsset a;
            a.id = id;
            if (e.contains("name") && !e["name"].is_string()) return bad("clip '" + id + "'", "\"name\" must be a text");
            a.name = e.value("name", std::filesystem::path(id).filename().string());
            a.file = root / e["file"].get<std::string>();
            a.length = e["length"].get<float>();
            add_clip(std::move(a));
        }
    }
    return std::nullopt;
}

std::optional<std::string> AssetDB::check_files() const {
    std::error_code ec;
    for (const auto& [id, a] : sprites_) {
        if (!std::filesystem::is_regular_file(a.file, ec))
            return "the picture " + a.file.string() + " (sprite '" + id + "') is missing";
        for (std::size_t i = 0; i < a.levels.size(); ++i)
            if (auto f = level_file(a, i); !std::filesystem::is_regular_file(f, ec))
                return "the picture " + f.string() + " (a prepared copy of sprite '" + id + "') is missing";
    }
    for (const auto& [id, a] : clips_)
        if (!std::filesystem::is_regular_file(a.file, ec))
            return "the sound " + a.file.string() + " (clip '" + id + "') is missing";
    return std::nullopt;
}

const SpriteAsset& AssetDB::add_sprite(SpriteAsset a) {
    std::string id = a.id;
    return sprites_[id] = std::move(a);
}

const ClipAsset& AssetDB::add_clip(ClipAsset a) {
    std::string id = a.id;
    return clips_[id] = std::move(a);
}

Sprite AssetDB::sprite(std::string_view id) const {
    auto it = sprites_.find(id);
    return it == sprites_.end() ? Sprite{} : Sprite(&it->second);
}

AudioClip AssetDB::clip(std::string_view id) const {
    auto it = clips_.find(id);
    return it == clips_.end() ? AudioClip{} : AudioClip(&it->second);
}

std::filesystem::path find_asset_root(const std::filesystem::path& executable,
                                      const std::optional<std::filesystem::path>& override_dir,
                                      const std::filesystem::path& installed) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Absolute, so every file the manifest names is too, and messages name real paths.
    if (override_dir) {
        fs::path abs = fs::absolute(*override_dir, ec);
        return ec ? *override_dir : abs.lexically_normal();
    }
    fs::path exe = fs::weakly_canonical(executable, ec);
    fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir / "assets", dir / installed})
        if (fs::exists(candidate / "manifest.json", ec)) return candidate.lexically_normal();
    return dir / "assets";
}

}  // namespace sp
