#pragma once
// Sprites and clips by asset id, from the manifest the asset build writes:
//   {"sprites": {"shapes/circle": {"name": "circle", "file": "...png", "pixels": [512,512],
//                "size": [2,2], "levels": [[512,512], [256,256], ...]}},
//    "clips": {"ui/click": {"name": "click", "file": "...", "length": 0.03}}, "objects": {...}}
// "levels" (optional) are copies of the picture prepared for drawing, largest first:
// the copy of W x H pixels is the file prepared/ID/WxH.png.
// Names are what the game compares; ids are what scene files refer to.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace sp {

// A copy of a sprite's picture at one size, ready to draw (edges bled).
struct SpriteLevel {
    int width = 0, height = 0;
};

struct SpriteAsset {
    std::string id, name;
    std::filesystem::path file;
    int pixel_width = 0, pixel_height = 0;
    Vec2 size;  // world units
    std::vector<SpriteLevel> levels;  // largest first; empty: only `file`, made drawable at load
    std::filesystem::path levels_dir;  // where the copies are
};

// The file of a sprite's prepared copy.
std::filesystem::path level_file(const SpriteAsset& sprite, std::size_t level);

struct ClipAsset {
    std::string id, name;
    std::filesystem::path file;
    float length = 0;  // seconds
};

// A sprite handle; empty by default. Cheap to copy, compared by asset.
class Sprite {
public:
    Sprite() = default;
    explicit Sprite(const SpriteAsset* a) : a_(a) {}
    bool valid() const { return a_ != nullptr; }
    explicit operator bool() const { return valid(); }
    const std::string& name() const;
    const std::string& id() const;
    // Bounds of the sprite in its own (unscaled) world units.
    Vec2 size() const { return a_ ? a_->size : Vec2{}; }
    const SpriteAsset* asset() const { return a_; }
    friend bool operator==(Sprite, Sprite) = default;

private:
    const SpriteAsset* a_ = nullptr;
};

class AudioClip {
public:
    AudioClip() = default;
    explicit AudioClip(const ClipAsset* a) : a_(a) {}
    bool valid() const { return a_ != nullptr; }
    explicit operator bool() const { return valid(); }
    const std::string& name() const;
    const std::string& id() const;
    float length() const { return a_ ? a_->length : 0.0f; }
    const ClipAsset* asset() const { return a_; }
    friend bool operator==(AudioClip, AudioClip) = default;

private:
    const ClipAsset* a_ = nullptr;
};

class AssetDB {
public:
    // Reads ROOT/manifest.json. Returns an error text naming the file and entry, or
    // nothing on success. Every file must lie inside ROOT; files are not opened here
    // (the backend loads them).
    std::optional<std::string> load(const std::filesystem::path& root);
    // The same from the manifest's text (file names it in messages; tests, fuzzing).
    std::optional<std::string> load_text(const std::string& text, const std::filesystem::path& root,
                                         const std::string& file);
    // The first file the manifest names that cannot be used, as an error text: missing,
    // not a regular file, or a picture or sound whose header disagrees with the
    // manifest or is beyond what the game reads. The window checks this at start, so a
    // broken install stops before play begins.
    std::optional<std::string> check_files() const;
    // Adds an entry directly (tests and tools).
    const SpriteAsset& add_sprite(SpriteAsset a);
    const ClipAsset& add_clip(ClipAsset a);

    Sprite sprite(std::string_view id) const;
    AudioClip clip(std::string_view id) const;
    const std::map<std::string, SpriteAsset, std::less<>>& sprites() const { return sprites_; }
    const std::map<std::string, ClipAsset, std::less<>>& clips() const { return clips_; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::optional<std::string> check_all_files() const;
    std::filesystem::path root_;
    std::map<std::string, SpriteAsset, std::less<>> sprites_;  // node-stable: handles point in
    std::map<std::string, ClipAsset, std::less<>> clips_;
};

// Whether a picture file can be used: a regular file whose PNG header has the size
// the manifest declares (width x height), within the caps. Reads only the header.
// check_sprite_file is the sprite's own picture; a prepared copy (level) has its own size.
std::optional<std::string> check_sprite_file(const SpriteAsset& sprite, const std::filesystem::path& file);
std::optional<std::string> check_sprite_level(const SpriteAsset& sprite, std::size_t level);

// Where the assets are: override_dir (--assets DIR), else beside the executable
// (assets/), else the installed data folder, given relative to the executable's
// folder (for example "../share/NAME/assets").
std::filesystem::path find_asset_root(const std::filesystem::path& executable,
                                      const std::optional<std::filesystem::path>& override_dir,
                                      const std::filesystem::path& installed);

}  // namespace sp
