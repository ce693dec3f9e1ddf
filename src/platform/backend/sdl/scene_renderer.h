#pragma once
// Draws a DrawList with an SDL renderer (window or offscreen surface): clears to the
// camera background, then every item in order. Pictures and texts are cached here.
#include <filesystem>
#include <optional>
#include <string>

#include <SDL.h>

#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/text_cache.h"
#include "platform/backend/sdl/texture_cache.h"

namespace sp::sdl {

class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer* renderer, std::filesystem::path asset_root);

    // Loads the pictures the list needs and draws it (no present). Returns an error
    // naming the picture file that could not be read; nothing is drawn then.
    std::optional<std::string> draw(const DrawList& list);
    // Loads the pictures the list needs without drawing (start-up, scene loads).
    std::optional<std::string> prepare(const DrawList& list);

    TextureCache& textures() { return textures_; }
    TextCache& texts() { return texts_; }
    SDL_Renderer* sdl() const { return renderer_; }

private:
    void sprite(const DrawItem& d);
    void text(const DrawItem& d);
    void ring(const DrawItem& d);
    void advert(const DrawList& list, const DrawItem& d);

    SDL_Renderer* renderer_;
    TextureCache textures_;
    TextCache texts_;
};

// Reads the renderer's current pixels (call before present) into a PNG file.
std::optional<std::string> save_png(SDL_Renderer* renderer, const std::filesystem::path& file);

}  // namespace sp::sdl
