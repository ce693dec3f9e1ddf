#pragma once
// Sprite pictures made by the painter, loaded once and reused. A picture drawn small
// is drawn from a copy of about its size (halved again and again), so a 512-pixel
// sprite drawn small stays smooth instead of shimmering, and transparent edge pixels
// carry their neighbours' colour so linear filtering leaves no dark fringe.
//
// Sprites with prepared copies (the manifest's "levels") load only the copy that
// suits the size they are drawn at, and another when they grow or shrink; a sprite without
// them has its file decoded and the whole chain made at load. Files decode on
// PictureLoader threads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "platform/backend/sdl/painter.h"
#include "platform/backend/sdl/picture_loader.h"
#include "platform/core/assets.h"

namespace sp::sdl {

// The file a sprite's picture is read from.
std::filesystem::path picture_file(const std::filesystem::path& asset_root, const SpriteAsset& sprite);

// A sprite and the size it is drawn at (its larger side, in output pixels).
struct SpriteDraw {
    const SpriteAsset* sprite = nullptr;
    float px = 0;
};

// Starts decoding, before there is a painter, what a scene's first frame draws
// (first) and the pictures it may show later without prepared copies (later).
void load_ahead(PictureLoader& loader, const std::filesystem::path& asset_root, const std::vector<SpriteDraw>& first,
                const std::vector<const SpriteAsset*>& later, int largest_side);

class TextureCache {
public:
    // loader: shared with whoever started decoding before the painter existed.
    TextureCache(Painter& painter, std::filesystem::path asset_root,
                 std::shared_ptr<PictureLoader> loader = nullptr);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Starts decoding sprites that have no prepared copies and are not loaded yet, so
    // a scene's hidden pictures are there when shown; returns at once. (A prepared
    // copy decodes quickly enough when it is first drawn.)
    void request(const std::vector<const SpriteAsset*>& sprites);
    // Makes pictures of those decoded so far, for about budget_ms of the
    // main thread (negative: all); true when any arrived.
    bool poll(double budget_ms = 4.0);
    // Loads the listed sprites for their sizes. With wait, returns only when all are
    // there; without, still waits for prepared copies of sprites that have no picture
    // yet (small, quick to decode: better than a hole in the frame), while a sprite
    // drawn bigger than its copy keeps the copy until the bigger one is there.
    // Returns the first picture error met (naming the file and sprite) and keeps it.
    std::optional<std::string> prepare(const std::vector<SpriteDraw>& sprites, bool wait);
    // The last prepare() with wait returned before all its pictures were there: a
    // loader that cannot wait (a page's) brings them in a later frame, and so do
    // uploads past the budget.
    bool missing() const { return missing_; }
    // The copy that suits drawing at drawn_px pixels (the larger side); nullptr when
    // the sprite is not loaded yet.
    const Picture* get(const SpriteAsset* sprite, float drawn_px);
    // How long (ms) a prepare() with wait may spend making pictures before it leaves
    // the rest to the next call (missing() true till then); negative: no limit. A page
    // keeps it to a few ms, so that a first frame of many pictures takes some short
    // tasks rather than one long one, and still shows no hole.
    void set_upload_budget(double ms) { upload_budget_ms_ = ms; }
    // A soft white disc (particles without a sprite).
    const Picture* dot();
    // Pictures keep no copy larger than needed for a side of this many pixels (the
    // screen's larger side) unless drawn more than half as big again. 0: no limit.
    void set_largest_side(int px) { largest_side_ = px; }
    // Frees pictures not drawn for a while: a prepared copy after max_age calls, or
    // after kSwapAge when its sprite is drawn from another copy now; whole chains
    // (costly to make again) after kChainAge.
    void next_frame(std::uint64_t max_age = kCopyAge);
    std::size_t loaded_count() const { return by_path_.size(); }
    std::size_t texture_bytes() const { return bytes_; }

    // Which prepared copy suits drawing sprite at drawn_px with the screen's larger
    // side limiting it (0: no limit): the index into sprite.levels.
    static std::size_t level_for(const SpriteAsset& sprite, float drawn_px, int largest_side);
    // The file that drawing sprite at drawn_px reads (a prepared copy, or the
    // sprite's own file), for loading it ahead.
    static std::filesystem::path file_for(const std::filesystem::path& asset_root, const SpriteAsset& sprite,
                                          float drawn_px, int largest_side);

    static constexpr std::uint64_t kCopyAge = 120;   // frames: 2 s at 60 fps
    static constexpr std::uint64_t kSwapAge = 30;    // frames: half a second
    static constexpr std::uint64_t kChainAge = 900;  // frames: 15 s

private:
    // One decoded file made drawable: a prepared copy, or a file's whole chain.
    struct Entry {
        std::vector<std::unique_ptr<Picture>> levels;  // a chain: level 0 is the file's size
        std::vector<int> sides;            // larger side of each level
        std::size_t bytes = 0;
        std::uint64_t used = 0;
        bool copy = false;                 // a prepared copy...
        const SpriteAsset* owner = nullptr;  // ...of this sprite (none yet when loaded ahead)
        std::size_t level = 0;             // ...and which of its copies
        bool trimmed = false;              // chain: copies larger than needed were dropped
        bool reloading = false;
    };
    // What a sprite is drawn from: its chain, or the copies it holds (a chain's
    // choice among them: the smallest at least as big as drawn), and the copy it waits for.
    struct Use {
        Entry* chain = nullptr;
        std::vector<Entry*> copies;
        std::size_t wanted = SIZE_MAX;
    };
    const std::string& path_of(const SpriteAsset* s);
    std::string copy_path(const SpriteAsset* s, std::size_t level) const;
    // Prepared sprites: asks for copy `level` unless it is held; returns the path of
    // the copy the sprite waits for.
    std::optional<std::string> want_copy(const SpriteAsset* s, std::size_t level);
    // The held copy to draw for `level`: that one, else the nearest bigger, else smaller.
    static Entry* pick(const Use& u, std::size_t level);
    void adopt(const SpriteAsset* s, Entry* e, std::size_t level);
    bool upload_ready(const std::string* only);
    void drop(Entry* e);

    Painter& painter_;
    std::filesystem::path root_;
    std::shared_ptr<PictureLoader> loader_;
    std::unordered_map<std::string, std::unique_ptr<Entry>> by_path_;
    std::unordered_map<const SpriteAsset*, Use> uses_;
    std::unordered_map<const SpriteAsset*, std::string> paths_;
    std::unordered_map<std::string, std::vector<const SpriteAsset*>> waiting_;  // copy path -> sprites
    std::vector<std::pair<std::string, DecodedPicture>> ready_;  // decoded, not uploaded
    std::unordered_map<std::string, std::string> failed_;        // path -> error
    std::optional<std::string> error_;
    std::unordered_map<std::string, bool> full_;  // chain paths wanted with every copy
    int largest_side_ = 0;
    double upload_budget_ms_ = -1;
    std::size_t bytes_ = 0;
    bool trim_heap_ = false;
    bool missing_ = false;
    std::unique_ptr<Picture> dot_;
    std::uint64_t frame_ = 0;
};

}  // namespace sp::sdl
