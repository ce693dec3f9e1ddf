#include "platform/backend/sdl/renderer_painter.h"

#include "platform/backend/sdl/png_file.h"

namespace sp::sdl {
namespace {

struct TexturePicture : Picture {
    explicit TexturePicture(SDL_Texture* t) : texture(t) {}
    ~TexturePicture() override { SDL_DestroyTexture(texture); }
    SDL_Texture* texture;
};

SDL_Texture* texture_of(const Picture* p) { return p ? static_cast<const TexturePicture*>(p)->texture : nullptr; }

}  // namespace

RendererPainter::RendererPainter(SDL_Renderer* renderer) : renderer_(renderer) {}

RendererPainter::~RendererPainter() { release_frame(); }

void RendererPainter::release_frame() {
    if (frame_) SDL_DestroyTexture(frame_);
    frame_ = nullptr;
    frame_kept_ = false;
    drop_layer();
}

std::string RendererPainter::name() const {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "unknown";
}

bool RendererPainter::vsync() const {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
}

SDL_Point RendererPainter::output_size() {
    SDL_Point p{0, 0};
    if (SDL_GetRendererOutputSize(renderer_, &p.x, &p.y) != 0) return {0, 0};
    return p;
}

std::unique_ptr<Picture> RendererPainter::make_picture(SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    auto p = std::make_unique<TexturePicture>(t);
    p->w = s->w;
    p->h = s->h;
    return p;
}

bool RendererPainter::warm_up(int step) {
    // A GL renderer links a program the first time a frame draws with it, and waits
    // there for the link (in a page, for the browser's GPU process).
    if (step < 0 || step > 2) return false;
    SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 4, 4);
    if (!target) return false;
    SDL_Texture* before = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, target);
    SDL_Rect all{0, 0, 4, 4};
    if (step == 0) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderFillRect(renderer_, &all);
    } else {
        // Pictures come as RGBA (decoded) or ARGB (text): one is the frame's format.
        const Uint32 format = step == 1 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_ARGB8888;
        if (SDL_Texture* t = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, 4, 4)) {
            SDL_RenderCopy(renderer_, t, nullptr, &all);
            SDL_RenderFlush(renderer_);
            SDL_DestroyTexture(t);
        }
    }
    SDL_RenderFlush(renderer_);
    SDL_SetRenderTarget(renderer_, before);
    SDL_DestroyTexture(target);
    return true;
}

bool RendererPainter::keeps_frame() {
    SDL_Point size = output_size();
    return frame_ && frame_kept_ && size.x == frame_size_.x && size.y == frame_size_.y;
}

void RendererPainter::begin_frame(const SDL_Rect* area, bool busy) {
    SDL_Point size = output_size();
    if (frame_ && (size.x != frame_size_.x || size.y != frame_size_.y)) {
        SDL_DestroyTexture(frame_);
        frame_ = nullptr;
    }
    if (!frame_ && size.x > 0 && size.y > 0) {
        // nullptr where the renderer has no render targets: every frame is then drawn whole.
        frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.x, size.y);
        if (frame_) {
            SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
        }
        frame_size_ = size;
        frame_kept_ = false;
    }
    // A frame that changes most of the screen goes straight to the output: copying the
    // kept frame would cost as much again. The kept frame is then stale.
    direct_ = !frame_ || (!area && busy);
    whole_ = area == nullptr;
    area_ = area ? *area : SDL_Rect{0, 0, size.x, size.y};
    if (!direct_) SDL_SetRenderTarget(renderer_, frame_);
    if (!whole_) SDL_RenderSetClipRect(renderer_, &area_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void RendererPainter::end_frame() {
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (!direct_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    }
    frame_kept_ = !direct_;
}

void RendererPainter::present() { SDL_RenderPresent(renderer_); }

std::optional<std::string> RendererPainter::save_png(const std::filesystem::path& file) {
    SDL_Point size = output_size();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size.x, size.y, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return std::string("cannot read the frame: ") + SDL_GetError();
    std::optional<std::string> err;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0)
        err = std::string("cannot read the frame: ") + SDL_GetError();
    else
        err = write_png(s, file);
    SDL_FreeSurface(s);
    return err;
}

bool RendererPainter::begin_layer(const SDL_Rect& area) {
    SDL_Point size = output_size();
    if (layer_ && (size.x != layer_size_.x || size.y != layer_size_.y)) drop_layer();
    if (!layer_ && size.x > 0 && size.y > 0 && !layer_refused_) {
        layer_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.x, size.y);
        layer_refused_ = !layer_;  // a renderer without render targets: not asked again
        if (!layer_) return false;
        SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(layer_, SDL_ScaleModeNearest);
        layer_size_ = size;
    }
    if (!layer_ || SDL_SetRenderTarget(renderer_, layer_) != 0) return false;
    layer_kept_ = false;
    SDL_Rect all{0, 0, size.x, size.y};
    if (!SDL_IntersectRect(&area, &all, &area_)) area_ = {0, 0, 0, 0};
    whole_ = false;
    SDL_RenderSetClipRect(renderer_, &area_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
}

void RendererPainter::end_layer() {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    layer_kept_ = layer_ != nullptr;
}

bool RendererPainter::keeps_layer() {
    SDL_Point size = output_size();
    return layer_ && layer_kept_ && size.x == layer_size_.x && size.y == layer_size_.y;
}

void RendererPainter::restore_layer(const SDL_Rect& area) {
    if (!keeps_layer()) return;
    SDL_RenderCopy(renderer_, layer_, &area, &area);
}

void RendererPainter::drop_layer() {
    if (layer_) SDL_DestroyTexture(layer_);
    layer_ = nullptr;
    layer_kept_ = false;
}

void RendererPainter::clear(SDL_Color c) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    SDL_RenderFillRect(renderer_, whole_ ? nullptr : &area_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void RendererPainter::fill(SDL_Color c) {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer_, nullptr);
}

void RendererPainter::copy(const Picture& p, const SDL_FRect& dst, float angle, bool flip_x, bool flip_y,
                          SDL_Color tint) {
    SDL_Texture* t = texture_of(&p);
    SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(t, tint.a);
    int flip = (flip_x ? SDL_FLIP_HORIZONTAL : 0) | (flip_y ? SDL_FLIP_VERTICAL : 0);
    if (angle == 0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(renderer_, t, nullptr, &dst);
    else SDL_RenderCopyExF(renderer_, t, nullptr, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
}

void RendererPainter::geometry(const Picture* p, const SDL_Vertex* v, int vertex_count, const int* idx,
                              int index_count) {
    SDL_Texture* t = texture_of(p);
    if (t) {
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
    }
    SDL_RenderGeometry(renderer_, t, v, vertex_count, idx, index_count);
}

}  // namespace sp::sdl
