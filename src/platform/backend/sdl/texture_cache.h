#pragma once
// Sprite pictures as renderer textures, loaded once per file and reused. Each picture
// keeps a chain of halved copies, so a 512-pixel sprite drawn small stays smooth
// instead of shimmering, and transparent edge pixels take their neighbours' colour so
// linear filtering leaves no dark fringe.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "platform/core/assets.h"

namespace sp::sdl {

class TextureCache {
public:
    TextureCache(SDL_Renderer* renderer, std::filesystem::path asset_root);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Loads every sprite of the list that is not loaded yet, decoding files in
    // parallel. Returns one error naming the first file that could not be read.
    std::optional<std::string> prepare(const std::vector<const SpriteAsset*>& sprites);
    // The copy that suits drawing at drawn_px pixels (the larger side); nullptr when
    // the sprite was not prepared.
    SDL_Texture* get(const SpriteAsset* sprite, float drawn_px);
    // A soft white disc (particles without a sprite).
    SDL_Texture* dot();
    // Frees pictures not drawn during the last max_age calls of next_frame().
    void next_frame(std::uint64_t max_age = 900);
    std::size_t loaded_count() const { return by_path_.size(); }

    std::filesystem::path resolve(const SpriteAsset& sprite) const;

private:
    struct Entry {
        std::vector<SDL_Texture*> levels;  // level 0 is the file's size
        std::vector<int> sides;            // larger side of each level
        std::uint64_t used = 0;
    };
    SDL_Renderer* renderer_;
    std::filesystem::path root_;
    std::unordered_map<std::string, std::unique_ptr<Entry>> by_path_;
    std::unordered_map<const SpriteAsset*, Entry*> by_sprite_;
    SDL_Texture* dot_ = nullptr;
    std::uint64_t frame_ = 0;
};

// Decoded picture levels in RGBA32 (exposed for tests).
struct DecodedPicture {
    std::vector<SDL_Surface*> levels;
    std::string error;
    void free();
};
DecodedPicture decode_picture(const std::filesystem::path& file);

}  // namespace sp::sdl
