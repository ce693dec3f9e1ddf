#pragma once
// Draws a DrawList on a painter (the window's, or an offscreen one): clears to the
// camera background, then every item in order. Pictures and texts are cached here.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/backend/sdl/painter.h"
#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/text_cache.h"
#include "platform/backend/sdl/texture_cache.h"

namespace sp::sdl {

class SceneRenderer {
public:
    SceneRenderer(Painter& painter, std::filesystem::path asset_root,
                  std::shared_ptr<PictureLoader> loader = nullptr);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws the whole list (no present). complete: first waits for every picture it needs;
    // otherwise pictures still decoding are left out (textures().poll() tells when
    // they arrive). Returns an error naming a picture file that could not be read
    // (nothing is drawn then), or why a text could not be drawn. snapped: items to draw
    // as moving (see snapped()), so that this draws what draw_changes drew.
    std::optional<std::string> draw(const DrawList& list, bool complete = true,
                                    const std::vector<bool>* snapped = nullptr);

    // The window's way: redraws only the area whose items changed since the last call
    // (all of it after invalidate(), or when the painter lost the last frame). A pulsing
    // button then costs its own few pixels, not the whole screen. Same arguments and
    // errors as draw().
    std::optional<std::string> draw_changes(const DrawList& list, bool complete = true);
    // The items the last draw_changes drew as moving: upright pictures that moved at
    // the same size in this draw and the one before, which a painter that snaps
    // (Painter::snaps_moving) put on its grid near their place. Nothing else is snapped,
    // and the marks never enter the list's hashes.
    const std::vector<bool>& snapped() const { return snapped_; }
    // Something was drawn snapped: once the list stops changing, one more draw_changes
    // puts it back where it is (the window draws it even though the list is the same).
    bool settling() const { return settling_; }
    // The last complete draw drew nothing: its pictures are still decoding (a page's
    // loader cannot wait for them). Try again next frame.
    bool waiting() const { return textures_.missing(); }
    void invalidate() { prev_valid_ = false; }
    // Where the list's screen lies in the painter's output (the window may be of
    // another shape): items are drawn offset into it and clipped to it, and the rest
    // shows the background colour. Empty: all of the output.
    void set_viewport(SDL_Rect viewport);
    // The size an item's picture is drawn at (its larger side, output pixels).
    static float drawn_px(const DrawList& list, const DrawItem& d);
    // Share of the screen redrawn by the last draw_changes (0..1).
    float last_redrawn_share() const { return last_share_; }
    // How many items the last draw_changes took from the painter's kept layer instead
    // of drawing them, and how many layers were made so far.
    std::size_t last_from_layer() const { return last_from_; }
    std::size_t layers_made() const { return layers_made_; }

    TextureCache& textures() { return textures_; }
    TextCache& texts() { return texts_; }
    Painter& painter() { return painter_; }

private:
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    std::optional<std::string> prepare(const DrawList& list, bool wait);
    // Why a text of the list is not drawn, if one is not.
    std::optional<std::string> text_failure(const DrawList& list) const;
    Box bounds(const DrawList& list, const DrawItem& d);
    void draw_item(const DrawList& list, const DrawItem& d, bool snapped = false);
    // Draws the items below split into the painter's layer; returns split, or 0 when
    // the painter has no layer.
    std::size_t make_layer(const DrawList& list, std::size_t split, std::vector<std::uint64_t>& hashes);
    // An item of the list not drawn this time: its picture is still in use.
    void keep(const DrawList& list, const DrawItem& d);
    void sprite(const DrawItem& d);
    void text(const DrawItem& d);
    void ring(const DrawItem& d);
    void advert(const DrawList& list, const DrawItem& d);

    SDL_FRect at(const DrawItem& d, float w, float h) const;  // d's box, centred, in output pixels
    bool letterboxed() const { return viewport_.w > 0 && viewport_.h > 0; }

    Painter& painter_;
    SDL_Rect viewport_{0, 0, 0, 0};
    bool bars_drawn_ = false;
    TextureCache textures_;
    TextCache texts_;
    bool missing_ = false;  // the last item drawn lacked its picture

    bool prev_valid_ = false;
    int prev_w_ = 0, prev_h_ = 0;
    Color prev_background_;
    std::vector<std::uint64_t> prev_hash_;
    std::vector<Box> prev_box_;
    std::vector<SDL_FPoint> prev_size_;
    std::vector<bool> snapped_;
    bool settling_ = false;
    float last_share_ = 1;

    // Draws since each item last changed: below kMovingFor it counts as moving.
    static constexpr int kMovingFor = 30;
    std::vector<std::uint8_t> ages_;
    std::size_t layer_split_ = 0;  // items below it are in the painter's layer (0: none)
    std::size_t last_from_ = 0;
    std::size_t layers_made_ = 0;
};

}  // namespace sp::sdl
