/*
 * Reads the asset manifest in two stages. Loading only outlines the text and notes where each
 * sprite and clip entry lies; an entry is parsed and checked when it is first asked for, read
 * ahead, or swept up by a call that needs them all. Reading takes it out of the unread map and
 * puts it in the finished map or, with its message, in the broken map. Lookups are const yet
 * change these maps, so they take the same mutex as loading, and the helpers beneath them rely on
 * the caller's lock. Checks return a message on failure and nothing on success.
 */
#include "platform/core/assets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/activity.h"
#include "platform/core/file_read.h"
#include "platform/core/json_text.h"
#include "platform/core/picture_header.h"
#include "platform/core/sound_header.h"

namespace sp {

namespace {
constexpr std::size_t kMaxManifestBytes = 4u << 20;
constexpr double kMaxWorldSize = 10000;

// Empty handles return this text by reference, so it has to outlive the call; a temporary would
// not.
const std::string& empty_text() {
    static const std::string e;
    return e;
}
// Largest first: each copy's [width, height] in pixels.
std::optional<std::string> read_levels(const nlohmann::json& j, std::vector<SpriteLevel>& out) {
    // On failure out may already hold the levels before the bad one, so the caller has to drop it.
    if (!j.is_array()) return "\"levels\" must be a list of [width, height]";
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& p = j[i];
        // A number too large for long long, such as 18446744073709551615, turns negative here and
        // fails the test against 1.
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer() ||
            p[0].get<long long>() < 1 || p[1].get<long long>() < 1 || p[0].get<long long>() > 65536 ||
            p[1].get<long long>() > 65536)
            return "\"levels\"[" + std::to_string(i) + "] must be [width, height], whole numbers from 1 to 65536";
        SpriteLevel l{p[0].get<int>(), p[1].get<int>()};
        // Only the longer sides are compared: after 1024x512, a 512x1024 copy is refused, while
        // 800x800 passes although it has more pixels.
        if (!out.empty() && std::max(l.width, l.height) >= std::max(out.back().width, out.back().height))
            return "\"levels\"[" + std::to_string(i) + "] is not smaller than the one before it (largest first)";
        out.push_back(l);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path level_file(const SpriteAsset& sprite, std::size_t level) {
    // at() throws std::out_of_range for a level the sprite does not have.
    const SpriteLevel& l = sprite.levels.at(level);
    return sprite.levels_dir / (std::to_string(l.width) + "x" + std::to_string(l.height) + ".png");
}

const std::string& Sprite::name() const { return a_ ? a_->name : empty_text(); }
const std::string& Sprite::id() const { return a_ ? a_->id : empty_text(); }
const std::string& AudioClip::name() const { return a_ ? a_->name : empty_text(); }
const std::string& AudioClip::id() const { return a_ ? a_->id : empty_text(); }

std::optional<std::string> AssetDB::load(const std::filesystem::path& root) {
    {
        // The inner block gives the lock back before load_owned takes the same mutex further down.
        std::lock_guard lock(mutex_);
        root_ = root;  // named in messages even when the manifest cannot be read
    }
    const auto file = root / "manifest.json";
    std::string text;
    return while_doing("reading the asset manifest", file.string(), [&]() -> std::optional<std::string> {
        if (auto err = read_file(file, kMaxManifestBytes, text)) return "cannot read the asset manifest: " + *err;
        return load_owned(std::move(text), root, file.string());
    });
}

namespace {

namespace fs = std::filesystem;

// A manifest path names a file inside the asset folder: relative, never climbing out
// with "..", and, once the file is there, not leading out through a symbolic link. Each
// part below the root is looked at once (folders shared by many files are remembered);
// only a path through a link is resolved in full.
std::optional<std::string> outside_the_folder(const std::string& name, const fs::path& root, const fs::path& real_root,
                                              std::set<std::string>& plain_folders) {
    const fs::path p(name);
    if (name.empty()) return std::string("is empty");
    if (p.has_root_path()) return "\"" + name + "\" is an absolute path; files are named inside the asset folder";
    // Whole parts are compared, so a file called "a..b" passes, while "a/../b" is refused even
    // though it would end up inside.
    for (const fs::path& part : p)
        if (part == "..") return "\"" + name + "\" climbs out of the asset folder";
    // With no asset folder on disk there is nothing to resolve, and the checks on the text alone
    // decide.
    if (real_root.empty()) return std::nullopt;
    fs::path at = root;
    std::string below;
    // For "img/ui/a.png", below becomes "img", "img/ui" and then "img/ui/a.png". The last part is
    // the file itself and is looked at each time; only folders are remembered.
    for (auto it = p.begin(); it != p.end(); ++it) {
        at /= *it;
        below += (below.empty() ? "" : "/") + it->string();
        const bool last = std::next(it) == p.end();
        if (!last && plain_folders.count(below)) continue;
        struct stat st {};
        // lstat reports on the link itself; stat would follow it and the test for a link would
        // never succeed.
        if (lstat(at.c_str(), &st) != 0) return std::nullopt;  // missing: check_files says so
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const fs::path real = fs::canonical(root / p, ec);
            if (ec) return std::nullopt;  // a loop or a link to nothing: check_files says so
            // The comparison goes part by part, not letter by letter: with the root /data/game,
            // the path /data/game2/x differs at the second name and counts as outside.
            auto [r, f] = std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end());
            if (r != real_root.end()) return "\"" + name + "\" leads out of the asset folder (to " + real.string() + ")";
            // canonical has resolved the whole path, later links included, so no further part
            // needs a look. The linked folder is not remembered, so the next file through it is
            // resolved again.
            return std::nullopt;
        }
        if (!last) plain_folders.insert(below);
    }
    return std::nullopt;
}

bool whole_number_in(const nlohmann::json& j, long long lo, long long hi) {
    if (!j.is_number_integer()) return false;
    // Compared while still unsigned, since a value beyond the signed range would wrap in the
    // conversion below. This relies on hi not being negative.
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) return false;
    const long long v = j.get<std::int64_t>();
    return v >= lo && v <= hi;
}

bool number_in(const nlohmann::json& j, double lo, double hi) {
    // Whole numbers and decimals both pass, and both bounds are included.
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    return std::isfinite(v) && v >= lo && v <= hi;
}

}  // namespace

std::optional<std::string> AssetDB::load_text(const std::string& text, const std::filesystem::path& root,
                                              const std::string& file) {
    // Copied because the database keeps the text: entries are cut out of it long after this call.
    return load_owned(std::string(text), root, file);
}

std::optional<std::string> AssetDB::load_owned(std::string text, const std::filesystem::path& root,
                                               const std::string& file) {
    std::lock_guard lock(mutex_);
    root_ = root;
    file_ = file;
    // Emptied before the new text is checked, so after a manifest that fails, no unread entry is
    // left pointing into the old text.
    text_.clear();
    entries_.clear();
    unread_sprites_.clear();
    unread_clips_.clear();
    broken_sprites_.clear();
    broken_clips_.clear();
    failure_.reset();
    plain_folders_.clear();
    // Only the manifest's shape now: each entry is read when first asked for.
    JsonOutline outline;
    if (auto err = outline_json(text, kMaxJsonDepth, outline)) return file + ": " + *err;
    if (!outline.object) return file + ": not valid JSON";
    for (const JsonMember& m : outline.members)
        if ((m.key == "sprites" || m.key == "clips") && m.kind != '{') return file + ": " + m.key + ": expected an object";
    std::error_code ec;
    // Stays empty when the folder does not exist, which makes outside_the_folder skip its search
    // for links.
    real_root_ = fs::exists(root, ec) ? fs::canonical(root, ec) : fs::path();
    for (const JsonMember& m : outline.members) {
        if (m.key != "sprites" && m.key != "clips") continue;
        Unread& unread = m.key == "sprites" ? unread_sprites_ : unread_clips_;
        for (const JsonMember& e : m.members) {
            // The index is taken before the push, so it is the place the entry is about to get:
            // the third entry overall gets 2. Sprites and clips share the one list.
            unread[e.key] = entries_.size();
            entries_.push_back(e.value);
        }
    }
    // The spans in entries_ are applied to text_ when an entry is read, so its bytes must not
    // change until the next load.
    text_ = std::move(text);
    return std::nullopt;
}

std::optional<std::string> AssetDB::outside(const std::string& name) const {
    // Adds the folders it finds to be no links to plain_folders_, although const, so the lock must
    // be held.
    return outside_the_folder(name, root_, real_root_, plain_folders_);
}

namespace {
nlohmann::json entry_json(std::string_view text) {
    // Checked whole when the manifest was loaded: valid, not too deep, no key twice.
    return nlohmann::json::parse(text.data(), text.data() + text.size());
}
}  // namespace

// Needs the lock. The asset is built in a local and stored as the last step, so an entry that
// fails at any point leaves sprites_ as it was.
std::optional<std::string> AssetDB::read_sprite(const std::string& id, JsonSpan at) const {
    using nlohmann::json;
    const json e = entry_json(at.of(text_));
    const std::string where = "sprite '" + id + "'";
    auto bad = [&](const std::string& what) { return std::optional<std::string>(file_ + ": " + where + ": " + what); };
    // The order matters: on a const json, operator[] may only be used for a key that is there, so
    // contains() comes first.
    if (!e.is_object() || !e.contains("file") || !e["file"].is_string()) return bad("needs a \"file\" text");
    SpriteAsset a;
    a.id = id;
    const std::string name = e["file"].get<std::string>();
    if (auto err = outside(name)) return bad("\"file\": " + *err);
    a.file = root_ / name;
    if (e.contains("name") && !e["name"].is_string()) return bad("\"name\" must be a text");
    // Without a name, the last part of the id serves: "ui/button" gives "button".
    a.name = e.value("name", fs::path(id).filename().string());
    if (e.contains("pixels")) {
        const auto& p = e["pixels"];
        if (!p.is_array() || p.size() != 2 || !whole_number_in(p[0], 1, kMaxPictureSide) ||
            !whole_number_in(p[1], 1, kMaxPictureSide))
            return bad("\"pixels\" must be [width, height], whole numbers from 1 to " + std::to_string(kMaxPictureSide));
        a.pixel_width = static_cast<int>(p[0].get<std::int64_t>());
        a.pixel_height = static_cast<int>(p[1].get<std::int64_t>());
    }
    if (e.contains("size")) {
        const auto& sz = e["size"];
        if (!sz.is_array() || sz.size() != 2 || !number_in(sz[0], 0, kMaxWorldSize) || !number_in(sz[1], 0, kMaxWorldSize))
            return bad("\"size\" must be [width, height] in world units, from 0 to " +
                       std::to_string(static_cast<int>(kMaxWorldSize)));
        a.size = {static_cast<float>(sz[0].get<double>()), static_cast<float>(sz[1].get<double>())};
    } else {
        // Without a size, 256 pixels make one world unit: 512x128 pixels become 2 x 0.5.
        a.size = {a.pixel_width / 256.0f, a.pixel_height / 256.0f};
    }
    if (e.contains("levels")) {
        if (auto err = read_levels(e["levels"], a.levels)) return bad(*err);
        // The copies lie in a folder named by the sprite's id, which stays inside
        // too: checked as the path it becomes (an absolute id would replace it).
        const fs::path copies = fs::path("prepared") / id;
        if (auto err = outside(copies.string())) return bad("its prepared copies: " + *err);
        // For the id "ui/button" and a level of 512x256, level_file then gives
        // prepared/ui/button/512x256.png under the root.
        a.levels_dir = root_ / copies;
    }
    // With this set, a missing or mismatched picture makes the entry broken at its first use, just
    // as a bad manifest entry does.
    if (check_when_asked_)
        if (auto err = check_sprite_files(a)) return err;
    sprites_[id] = std::move(a);
    return std::nullopt;
}

// Follows read_sprite, with the same need for the lock and the same store at the end; here the
// length is required and has no fallback.
std::optional<std::string> AssetDB::read_clip(const std::string& id, JsonSpan at) const {
    using nlohmann::json;
    const json e = entry_json(at.of(text_));
    const std::string where = "clip '" + id + "'";
    auto bad = [&](const std::string& what) { return std::optional<std::string>(file_ + ": " + where + ": " + what); };
    if (!e.is_object() || !e.contains("file") || !e["file"].is_string()) return bad("needs a \"file\" text");
    ClipAsset a;
    a.id = id;
    const std::string name = e["file"].get<std::string>();
    if (auto err = outside(name)) return bad("\"file\": " + *err);
    a.file = root_ / name;
    if (!e.contains("length") || !number_in(e["length"], 0, kMaxSoundSeconds))
        return bad("needs a \"length\" in seconds, from 0 to " + std::to_string(static_cast<int>(kMaxSoundSeconds)));
    if (e.contains("name") && !e["name"].is_string()) return bad("\"name\" must be a text");
    a.name = e.value("name", fs::path(id).filename().string());
    a.length = static_cast<float>(e["length"].get<double>());
    // This reads the complete sound file, where a sprite costs only the start of each picture, and
    // it happens under the lock.
    if (check_when_asked_)
        if (auto err = check_clip_file(a)) return err;
    clips_[id] = std::move(a);
    return std::nullopt;
}

// Under the lock: reads the entry if it is still unread; true when it is not broken.
// Read ahead, a broken entry is not yet the game's failure: only once it is asked for.
bool AssetDB::read_if_unread(bool sprite, std::string_view id, std::string* why, bool ahead) const {
    Unread& unread = sprite ? unread_sprites_ : unread_clips_;
    auto& broken = sprite ? broken_sprites_ : broken_clips_;
    if (auto u = unread.find(id); u != unread.end()) {
        // Copied because the erase below destroys the node that holds the key.
        const std::string key = u->first;
        const JsonSpan at = entries_[u->second];
        unread.erase(u);
        std::optional<std::string> err;
        try {
            err = sprite ? read_sprite(key, at) : read_clip(key, at);
        } catch (const nlohmann::json::exception&) {  // the whole file passed: never expected
            err = file_ + ": " + (sprite ? "sprite '" : "clip '") + key + "': not valid JSON";
        }
        if (err) broken.emplace(key, *err);
    }
    auto b = broken.find(id);
    // An id the manifest does not have is not broken either, so true does not promise an asset;
    // callers still have to look in the finished map.
    if (b == broken.end()) return true;
    // The first failure stays. An entry found broken while reading ahead is left out here, but its
    // message waits in the broken map and counts as soon as somebody asks for it.
    if (!ahead && !failure_) failure_ = b->second;
    if (why) *why = b->second;
    return false;
}

void AssetDB::read_all() const {
    // Each call removes the entry it reads, so begin() moves on and the loops end. The key is
    // passed as a copy because read_if_unread still uses the id after erasing the node. Broken
    // entries met here count as the game's failure.
    std::lock_guard lock(mutex_);
    while (!unread_sprites_.empty()) read_if_unread(true, std::string(unread_sprites_.begin()->first), nullptr);
    while (!unread_clips_.empty()) read_if_unread(false, std::string(unread_clips_.begin()->first), nullptr);
}

void AssetDB::read_ahead(std::string_view id) const {
    std::lock_guard lock(mutex_);
    // The id is tried as a sprite and as a clip; the kind that does not know it does nothing.
    read_if_unread(true, id, nullptr, true);
    read_if_unread(false, id, nullptr, true);
}

std::optional<std::string> AssetDB::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

const std::map<std::string, SpriteAsset, std::less<>>& AssetDB::sprites() const {
    // Reads whatever is still unread, so the first call can be slow. Broken entries do not appear
    // in the map.
    read_all();
    return sprites_;
}

const std::map<std::string, ClipAsset, std::less<>>& AssetDB::clips() const {
    read_all();
    return clips_;
}

namespace {
std::optional<std::string> check_picture(const std::filesystem::path& file, int width, int height,
                                         const std::string& which) {
    std::string bytes;
    PictureSize size;
    // Only the start of the file is read, enough for the header; damage further on in the picture
    // data goes unnoticed here.
    if (auto err = read_file_start(file, kPngHeaderBytes, bytes)) return "the picture " + *err + which;
    auto why = png_header(bytes, size);
    // size is meaningful only once the header has been understood, so the comparison waits for
    // that.
    if (!why) why = check_declared_size(size, width, height);
    if (why) return "the picture " + file.string() + " " + *why + which;
    return std::nullopt;
}
}  // namespace

// The file is passed separately, so a picture other than a.file can be held against the sprite's
// declared pixels.
std::optional<std::string> check_sprite_file(const SpriteAsset& a, const std::filesystem::path& file) {
    return check_picture(file, a.pixel_width, a.pixel_height, " (sprite '" + a.id + "')");
}

std::optional<std::string> check_sprite_level(const SpriteAsset& a, std::size_t level) {
    // The level's numbers serve twice: they make up the file name, and the picture's header must
    // agree with them.
    const SpriteLevel& l = a.levels.at(level);
    return check_picture(level_file(a, level), l.width, l.height, " (a prepared copy of sprite '" + a.id + "')");
}

std::optional<std::string> check_sprite_files(const SpriteAsset& a) {
    if (auto err = check_sprite_file(a, a.file)) return err;
    for (std::size_t i = 0; i < a.levels.size(); ++i)
        if (auto err = check_sprite_level(a, i)) return err;
    return std::nullopt;
}

std::optional<std::string> check_clip_file(const ClipAsset& a) {
    const std::string which = " (clip '" + a.id + "')";
    std::string bytes;
    if (auto err = read_file(a.file, kMaxSoundFileBytes, bytes)) return "the sound " + *err + which;
    SoundLength length;
    auto why = check_sound(bytes, length);
    // The declared length is compared only when the sound itself passed, as length is filled in by
    // that check.
    if (!why) why = check_declared_length(length, a.length);
    if (why) return "the sound " + a.file.string() + " " + *why + which;
    return std::nullopt;
}

std::optional<std::string> AssetDB::check_files() const {
    return while_doing("checking the game's pictures and sounds", root_.string(), [&]() -> std::optional<std::string> {
        // The order matters: check_all_files sees only finished entries, so broken ones must be
        // reported through failure() first.
        read_all();
        if (auto f = failure()) return f;
        return check_all_files();
    });
}

std::optional<std::string> AssetDB::check_all_files() const {
    // Goes in id order, sprites before clips, and stops at the first problem, so the same files
    // give the same message.
    for (const auto& [id, a] : sprites_)
        if (auto err = check_sprite_files(a)) return err;
    for (const auto& [id, a] : clips_)
        if (auto err = check_clip_file(a)) return err;
    return std::nullopt;
}

const SpriteAsset& AssetDB::add_sprite(SpriteAsset a) {
    std::lock_guard lock(mutex_);
    std::string id = a.id;
    // Both must go: an unread entry would later be read over the added sprite, and a broken one
    // would make sprite() return an empty handle.
    unread_sprites_.erase(id);
    broken_sprites_.erase(id);
    // If the id was there already, the asset is replaced in place and handles given out earlier
    // show the new one.
    return sprites_[id] = std::move(a);
}

const ClipAsset& AssetDB::add_clip(ClipAsset a) {
    std::lock_guard lock(mutex_);
    std::string id = a.id;
    // As in add_sprite, the manifest's own entry must not overwrite or block the added clip.
    unread_clips_.erase(id);
    broken_clips_.erase(id);
    return clips_[id] = std::move(a);
}

Sprite AssetDB::sprite(std::string_view id, std::string* why) const {
    std::lock_guard lock(mutex_);
    // why is filled only for a broken entry. An unknown id gives an empty handle and leaves why
    // untouched.
    if (!read_if_unread(true, id, why)) return {};
    auto it = sprites_.find(id);
    // The handle points into the map. Nodes of a std::map do not move when others are added, so it
    // holds until its entry is erased.
    return it == sprites_.end() ? Sprite{} : Sprite(&it->second);
}

AudioClip AssetDB::clip(std::string_view id, std::string* why) const {
    std::lock_guard lock(mutex_);
    if (!read_if_unread(false, id, why)) return {};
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
        // The given folder is taken without looking for a manifest in it, so a wrong one shows up
        // only on loading.
        fs::path abs = fs::absolute(*override_dir, ec);
        return ec ? *override_dir : abs.lexically_normal();
    }
    // Links are resolved first, so a program started through a link elsewhere still finds the
    // assets beside the real file.
    fs::path exe = fs::weakly_canonical(executable, ec);
    fs::path dir = exe.parent_path();
    // The folder beside the program wins. With the program in /opt/game/bin and installed as
    // ../share/game, the second try is /opt/game/share/game.
    for (const fs::path& candidate : {dir / "assets", dir / installed})
        if (fs::exists(candidate / "manifest.json", ec)) return candidate.lexically_normal();
    // Neither has a manifest: the first place is returned all the same, so callers must expect
    // loading from it to fail.
    return dir / "assets";
}

}  // namespace sp
