#pragma once
// Draws a DrawList with an SDL renderer (window or offscreen surface): clears to the
// camera background, then every item in order. Pictures and texts are cached here.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <SDL.h>

#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/text_cache.h"
#include "platform/backend/sdl/texture_cache.h"

namespace sp::sdl {

class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer* renderer, std::filesystem::path asset_root,
                  std::shared_ptr<PictureLoader> loader = nullptr);

    // Draws the list (no present). complete: first waits for every picture it needs;
    // otherwise pictures still decoding are left out (textures().poll() tells when
    // they arrive). Returns an error naming a picture file that could not be read;
    // nothing is drawn then.
    std::optional<std::string> draw(const DrawList& list, bool complete = true);

    TextureCache& textures() { return textures_; }
    TextCache& texts() { return texts_; }
    SDL_Renderer* sdl() const { return renderer_; }

private:
    std::optional<std::string> prepare(const DrawList& list, bool wait);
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
