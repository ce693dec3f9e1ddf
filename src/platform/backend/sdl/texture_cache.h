#pragma once
// Sprite pictures made by the painter, loaded once per file and reused. Each picture
// keeps a chain of halved copies, so a 512-pixel sprite drawn small stays smooth
// instead of shimmering, and transparent edge pixels carry their neighbours' colour
// so linear filtering leaves no dark fringe. Files decode on PictureLoader threads.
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

class TextureCache {
public:
    // loader: shared with whoever started decoding before the painter existed.
    TextureCache(Painter& painter, std::filesystem::path asset_root,
                 std::shared_ptr<PictureLoader> loader = nullptr);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Starts decoding the sprites not loaded yet; returns at once.
    void request(const std::vector<const SpriteAsset*>& sprites);
    // Makes pictures of those decoded so far, for about budget_ms of the
    // main thread (negative: all); true when any arrived.
    bool poll(double budget_ms = 4.0);
    // Loads the listed sprites; with wait, returns only when all are there. Returns
    // the first picture error met (naming the file and sprite) and keeps it.
    std::optional<std::string> prepare(const std::vector<const SpriteAsset*>& sprites, bool wait);
    // The copy that suits drawing at drawn_px pixels (the larger side); nullptr when
    // the sprite is not loaded yet.
    const Picture* get(const SpriteAsset* sprite, float drawn_px);
    // A soft white disc (particles without a sprite).
    const Picture* dot();
    // Pictures keep no copy larger than needed for a side of this many pixels (the
    // screen's larger side); a picture later drawn bigger is loaded again in full.
    // 0 keeps every copy.
    void set_largest_side(int px) { largest_side_ = px; }
    // Frees pictures not drawn during the last max_age calls.
    void next_frame(std::uint64_t max_age = 900);
    std::size_t loaded_count() const { return by_path_.size(); }
    std::size_t texture_bytes() const { return bytes_; }

private:
    struct Entry {
        std::vector<std::unique_ptr<Picture>> levels;  // level 0 is the file's size
        std::vector<int> sides;            // larger side of each level
        std::size_t bytes = 0;
        std::uint64_t used = 0;
        bool trimmed = false;              // copies larger than needed were dropped
        bool reloading = false;
    };
    const std::string& path_of(const SpriteAsset* s);
    bool upload_ready(const std::string* only);

    Painter& painter_;
    std::filesystem::path root_;
    std::shared_ptr<PictureLoader> loader_;
    std::unordered_map<std::string, std::unique_ptr<Entry>> by_path_;
    std::unordered_map<const SpriteAsset*, Entry*> by_sprite_;
    std::unordered_map<const SpriteAsset*, std::string> paths_;
    std::vector<std::pair<std::string, DecodedPicture>> ready_;  // decoded, not uploaded
    std::unordered_map<std::string, std::string> failed_;        // path -> error
    std::optional<std::string> error_;
    std::unordered_map<std::string, bool> full_;  // paths wanted with every copy
    int largest_side_ = 0;
    std::size_t bytes_ = 0;
    bool trim_heap_ = false;
    std::unique_ptr<Picture> dot_;
    std::uint64_t frame_ = 0;
};

}  // namespace sp::sdl
