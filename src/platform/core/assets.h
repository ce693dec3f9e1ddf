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
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json_outline.h"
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

// The manifest is read at start only as far as its shape: it must be JSON, not
// nested too deep, with no key twice in any object, and "sprites" and "clips" objects;
// an entry is read, checked and indexed when it is first asked for (sprite(), clip(),
// or a listing of all), and its files too when check_files_when_asked is on. A broken
// entry that is never asked for costs nothing and stops nothing.
class AssetDB {
public:
    // Reads ROOT/manifest.json. Returns an error text naming the file and, where it
    // lies in an entry, the entry; nothing on success. Every file must lie inside ROOT.
    std::optional<std::string> load(const std::filesystem::path& root);
    // The same from the manifest's text (file names it in messages; tests, fuzzing).
    std::optional<std::string> load_text(const std::string& text, const std::filesystem::path& root,
                                         const std::string& file);
    // Every entry, and the first file the manifest names that cannot be used, as an
    // error text: missing, not a regular file, or a picture or sound whose header
    // disagrees with the manifest or is beyond what the game reads (tools, tests).
    std::optional<std::string> check_files() const;
    // From now on an entry's files are checked as check_files does when the entry is
    // first asked for; a broken one is then a broken entry. The window turns this on
    // where every file is there (a web page's site build has checked them already).
    void check_files_when_asked(bool on) { check_when_asked_ = on; }
    // Adds an entry directly (tests and tools).
    const SpriteAsset& add_sprite(SpriteAsset a);
    const ClipAsset& add_clip(ClipAsset a);

    // The entry of that id, read on the first ask; asked again, the same handle. Empty
    // when the manifest has no such entry, or when it is broken: then why (if given)
    // says so, naming the manifest or file and the entry, and failure() holds it.
    Sprite sprite(std::string_view id, std::string* why = nullptr) const;
    AudioClip clip(std::string_view id, std::string* why = nullptr) const;
    // Reads the sprite or clip of that id, if the manifest has one, as a first ask
    // would, so that the ask finds it ready; broken, it is the game's failure only once
    // it is asked for. Any other text is no id and costs a look-up.
    void read_ahead(std::string_view id) const;
    // The first broken entry met, if any: the game cannot go on as built.
    std::optional<std::string> failure() const;
    // Every entry, each read now if it was not yet (those broken are left out and
    // failure() names the first).
    const std::map<std::string, SpriteAsset, std::less<>>& sprites() const;
    const std::map<std::string, ClipAsset, std::less<>>& clips() const;
    const std::filesystem::path& root() const { return root_; }

private:
    using Unread = std::map<std::string, std::size_t, std::less<>>;  // id -> entry's index in entries_
    std::optional<std::string> read_sprite(const std::string& id, JsonSpan at) const;
    std::optional<std::string> read_clip(const std::string& id, JsonSpan at) const;
    std::optional<std::string> load_owned(std::string text, const std::filesystem::path& root, const std::string& file);
    bool read_if_unread(bool sprite, std::string_view id, std::string* why, bool ahead = false) const;
    void read_all() const;
    std::optional<std::string> check_all_files() const;
    std::optional<std::string> outside(const std::string& name) const;

    std::filesystem::path root_, real_root_;
    std::string text_, file_;      // the manifest, kept while entries are unread
    std::vector<JsonSpan> entries_;
    bool check_when_asked_ = false;
    // A decoder thread or the engine's start thread may ask too.
    mutable std::mutex mutex_;
    mutable Unread unread_sprites_, unread_clips_;
    mutable std::map<std::string, std::string, std::less<>> broken_sprites_, broken_clips_;
    mutable std::optional<std::string> failure_;
    mutable std::set<std::string> plain_folders_;  // folders below the root known to be no links
    mutable std::map<std::string, SpriteAsset, std::less<>> sprites_;  // node-stable: handles point in
    mutable std::map<std::string, ClipAsset, std::less<>> clips_;
};

// Whether a picture file can be used: a regular file whose PNG header has the size
// the manifest declares (width x height), within the caps. Reads only the header.
// check_sprite_file is the sprite's own picture; a prepared copy (level) has its own size.
std::optional<std::string> check_sprite_file(const SpriteAsset& sprite, const std::filesystem::path& file);
std::optional<std::string> check_sprite_level(const SpriteAsset& sprite, std::size_t level);
// A sprite's own picture and every prepared copy; a clip's sound, read whole (its
// header and declared length).
std::optional<std::string> check_sprite_files(const SpriteAsset& sprite);
std::optional<std::string> check_clip_file(const ClipAsset& clip);

// Where the assets are: override_dir (--assets DIR), else beside the executable
// (assets/), else the installed data folder, given relative to the executable's
// folder (for example "../share/NAME/assets").
std::filesystem::path find_asset_root(const std::filesystem::path& executable,
                                      const std::optional<std::filesystem::path>& override_dir,
                                      const std::filesystem::path& installed);

}  // namespace sp
