#include "platform/backend/sdl/scene_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/sdl/shapes.h"

namespace sp::sdl {
namespace {

void tint(SDL_Texture* t, Color c) {
    SDL_Color s = to_sdl(c);
    SDL_SetTextureColorMod(t, s.r, s.g, s.b);
    SDL_SetTextureAlphaMod(t, s.a);
}

SDL_RendererFlip flips(const DrawItem& d) {
    int f = SDL_FLIP_NONE;
    if (d.flip_x) f |= SDL_FLIP_HORIZONTAL;
    if (d.flip_y) f |= SDL_FLIP_VERTICAL;
    return static_cast<SDL_RendererFlip>(f);
}

void copy(SDL_Renderer* r, SDL_Texture* t, float cx, float cy, float w, float h, float angle, SDL_RendererFlip flip) {
    SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
    if (angle == 0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(r, t, nullptr, &dst);
    else SDL_RenderCopyExF(r, t, nullptr, &dst, angle, nullptr, flip);
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, std::filesystem::path asset_root,
                             std::shared_ptr<PictureLoader> loader)
    : renderer_(renderer), textures_(renderer, std::move(asset_root), std::move(loader)), texts_(renderer) {}

std::optional<std::string> SceneRenderer::prepare(const DrawList& list, bool wait) {
    std::vector<const SpriteAsset*> sprites;
    for (const DrawItem& d : list.items)
        if (d.sprite) sprites.push_back(d.sprite);
    return textures_.prepare(sprites, wait);
}

std::optional<std::string> SceneRenderer::draw(const DrawList& list, bool complete) {
    if (auto err = prepare(list, complete)) return err;
    SDL_Color bg = to_sdl(list.background);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    static const bool exp_skip = getenv("SP_EXP") != nullptr;
    if (exp_skip) return std::nullopt;
    for (const DrawItem& d : list.items) {
        switch (d.kind) {
            case DrawItem::Kind::Sprite: sprite(d); break;
            case DrawItem::Kind::Solid: fill_quad(renderer_, d.cx, d.cy, d.w, d.h, d.angle, d.color); break;
            case DrawItem::Kind::Text: text(d); break;
            case DrawItem::Kind::Ring: ring(d); break;
            case DrawItem::Kind::Fill: {
                SDL_Color c = to_sdl(d.color);
                SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
                SDL_RenderFillRect(renderer_, nullptr);
                break;
            }
            case DrawItem::Kind::Advert: advert(list, d); break;
        }
    }
    textures_.next_frame();
    texts_.next_frame();
    return std::nullopt;
}

void SceneRenderer::sprite(const DrawItem& d) {
    SDL_Texture* t = d.sprite ? textures_.get(d.sprite, std::max(d.w, d.h)) : textures_.dot();
    if (!t) return;
    tint(t, d.color);
    copy(renderer_, t, d.cx, d.cy, d.w, d.h, d.angle, flips(d));
}

void SceneRenderer::text(const DrawItem& d) {
    int px = static_cast<int>(std::lround(d.font_px));
    int wrap = static_cast<int>(std::lround(d.wrap_px));
    int outline = d.outline.a > 0 ? std::max(1, static_cast<int>(std::lround(d.font_px * 0.07f))) : 0;
    const TextCache::Rendered* r = texts_.get(d.text, px, wrap, outline);
    if (!r) return;
    if (r->outline) {
        tint(r->outline, d.outline);
        copy(renderer_, r->outline, d.cx, d.cy, static_cast<float>(r->ow) * d.scale, static_cast<float>(r->oh) * d.scale,
             d.angle, flips(d));
    }
    tint(r->fill, d.color);
    copy(renderer_, r->fill, d.cx, d.cy, static_cast<float>(r->w) * d.scale, static_cast<float>(r->h) * d.scale, d.angle,
         flips(d));
}

void SceneRenderer::ring(const DrawItem& d) {
    float side = d.w;
    if (SDL_Texture* t = d.sprite ? textures_.get(d.sprite, side) : nullptr) {
        tint(t, {1, 1, 1, 0.3f});
        copy(renderer_, t, d.cx, d.cy, side, side, 0, SDL_FLIP_NONE);
        tint(t, {1, 1, 1, 1});
        texture_sector(renderer_, t, d.cx, d.cy, side, d.progress, d.color);
        return;
    }
    float outer = side / 2, thick = std::max(3.0f, side * 0.07f);
    fill_arc(renderer_, d.cx, d.cy, outer - thick, outer, 1.0f, {1, 1, 1, 0.55f});
    fill_arc(renderer_, d.cx, d.cy, outer - thick, outer, d.progress, d.color);
}

void SceneRenderer::advert(const DrawList& list, const DrawItem& d) {
    float w = static_cast<float>(list.width), h = static_cast<float>(list.height);
    SDL_Color bg = to_sdl(d.color);
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderFillRect(renderer_, nullptr);
    if (SDL_Texture* t = d.sprite ? textures_.get(d.sprite, std::min(w, h) * 0.7f) : nullptr) {
        float aspect = d.sprite->pixel_height > 0
                           ? static_cast<float>(d.sprite->pixel_width) / static_cast<float>(d.sprite->pixel_height)
                           : 1.0f;
        float ih = h * 0.7f, iw = ih * aspect;
        if (iw > w * 0.85f) iw = w * 0.85f, ih = iw / aspect;
        tint(t, {1, 1, 1, 1});
        copy(renderer_, t, w / 2, h / 2, iw, ih, 0, SDL_FLIP_NONE);
    } else if (SDL_Texture* dot = textures_.dot()) {
        // Three soft bubbles: something calm to look at for a few seconds.
        const Color pastel[3] = {{1.0f, 0.80f, 0.82f, 0.9f}, {0.80f, 0.92f, 0.80f, 0.9f}, {1.0f, 0.93f, 0.70f, 0.9f}};
        for (int i = 0; i < 3; ++i) {
            tint(dot, pastel[i]);
            float s = h * 0.22f;
            copy(renderer_, dot, w / 2 + (static_cast<float>(i) - 1) * s * 1.3f, h / 2, s, s, 0, SDL_FLIP_NONE);
        }
    }
    float bw = w * 0.4f, bh = std::max(4.0f, h * 0.012f), by = h * 0.9f;
    fill_quad(renderer_, w / 2, by, bw, bh, 0, {1, 1, 1, 0.7f});
    float fw = bw * d.progress;
    if (fw > 0.5f) fill_quad(renderer_, w / 2 - bw / 2 + fw / 2, by, fw, bh, 0, {0.55f, 0.65f, 0.90f, 1.0f});
}

std::optional<std::string> save_png(SDL_Renderer* renderer, const std::filesystem::path& file) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return std::string("cannot read the frame: ") + SDL_GetError();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return std::string("cannot read the frame: ") + SDL_GetError();
    std::optional<std::string> err;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0)
        err = std::string("cannot read the frame: ") + SDL_GetError();
    else if (IMG_SavePNG(s, file.string().c_str()) != 0)
        err = "cannot write '" + file.string() + "': " + IMG_GetError();
    SDL_FreeSurface(s);
    return err;
}

}  // namespace sp::sdl
