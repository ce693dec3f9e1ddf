#include "platform/backend/sdl/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/backend/sdl/shapes.h"

namespace sp::sdl {
namespace {

SDL_FRect centred(float cx, float cy, float w, float h) { return {cx - w / 2, cy - h / 2, w, h}; }

SDL_Rect moved(SDL_Rect r, const SDL_Rect& by) { return {r.x + by.x, r.y + by.y, r.w, r.h}; }

}  // namespace

SceneRenderer::SceneRenderer(Painter& painter, std::filesystem::path asset_root, std::shared_ptr<PictureLoader> loader)
    : painter_(painter), textures_(painter, asset_root, std::move(loader)), texts_(painter, asset_root) {}

void SceneRenderer::set_viewport(SDL_Rect viewport) {
    if (viewport.x == viewport_.x && viewport.y == viewport_.y && viewport.w == viewport_.w && viewport.h == viewport_.h)
        return;
    viewport_ = viewport;
    bars_drawn_ = false;
    prev_valid_ = false;
}

SDL_FRect SceneRenderer::at(const DrawItem& d, float w, float h) const {
    SDL_FRect r = centred(d.cx, d.cy, w, h);
    r.x += static_cast<float>(viewport_.x);
    r.y += static_cast<float>(viewport_.y);
    return r;
}

// The size a picture is wanted at for an item: what sprite(), ring() and advert() ask for.
float SceneRenderer::drawn_px(const DrawList& list, const DrawItem& d) {
    switch (d.kind) {
        case DrawItem::Kind::Ring: return d.w;
        case DrawItem::Kind::Advert:
            return std::min(static_cast<float>(list.width), static_cast<float>(list.height)) * 0.7f;
        default: return std::max(d.w, d.h);
    }
}

std::optional<std::string> SceneRenderer::prepare(const DrawList& list, bool wait) {
    std::vector<SpriteDraw> sprites;
    for (const DrawItem& d : list.items)
        if (d.sprite) sprites.push_back({d.sprite, drawn_px(list, d)});
    if (auto err = textures_.prepare(sprites, wait)) return err;
    return text_failure(list);
}

std::optional<std::string> SceneRenderer::text_failure(const DrawList& list) const {
    if (!texts_.failure()) return std::nullopt;
    for (const DrawItem& d : list.items)
        if (d.kind == DrawItem::Kind::Text && !d.text.empty()) return texts_.failure();
    return std::nullopt;
}

std::optional<std::string> SceneRenderer::draw(const DrawList& list, bool complete, const std::vector<bool>* snapped) {
    if (auto err = prepare(list, complete)) return err;
    if (complete && textures_.missing()) return std::nullopt;  // waiting(): drawn in a later frame
    if (letterboxed()) {
        painter_.begin_frame(nullptr, false);  // the bars
        painter_.clear(to_sdl(list.background));
        painter_.end_frame();
        painter_.begin_frame(&viewport_, true);
    } else {
        painter_.begin_frame(nullptr, true);
    }
    painter_.clear(to_sdl(list.background));
    for (std::size_t i = 0; i < list.items.size(); ++i)
        draw_item(list, list.items[i], snapped && i < snapped->size() && (*snapped)[i]);
    painter_.end_frame();
    prev_valid_ = false;  // this frame left no hashes to compare with
    snapped_.clear();
    settling_ = false;
    textures_.next_frame();
    texts_.next_frame();
    return text_failure(list);
}

void SceneRenderer::draw_item(const DrawList& list, const DrawItem& d, bool snapped) {
    missing_ = false;
    switch (d.kind) {
            case DrawItem::Kind::Sprite:
                if (snapped) painter_.set_moving(true);
                sprite(d);
                if (snapped) painter_.set_moving(false);
                break;
            case DrawItem::Kind::Solid:
                fill_quad(painter_, d.cx + static_cast<float>(viewport_.x), d.cy + static_cast<float>(viewport_.y), d.w,
                          d.h, d.angle, d.color);
                break;
            case DrawItem::Kind::Text: text(d); break;
            case DrawItem::Kind::Ring: ring(d); break;
            case DrawItem::Kind::Fill: painter_.fill(to_sdl(d.color)); break;
            case DrawItem::Kind::Advert: advert(list, d); break;
    }
}

SceneRenderer::~SceneRenderer() = default;

namespace {
int text_outline_px(const DrawItem& d) {
    return d.outline.a > 0 ? std::max(1, static_cast<int>(std::lround(d.font_px * 0.07f))) : 0;
}
}  // namespace

SceneRenderer::Box SceneRenderer::bounds(const DrawList& list, const DrawItem& d) {
    float w = d.w, h = d.h;
    switch (d.kind) {
        case DrawItem::Kind::Fill:
        case DrawItem::Kind::Advert: return {0, 0, static_cast<float>(list.width), static_cast<float>(list.height)};
        case DrawItem::Kind::Text: {
            const TextCache::Rendered* r = texts_.get(d.text, static_cast<int>(std::lround(d.font_px)),
                                                      static_cast<int>(std::lround(d.wrap_px)), text_outline_px(d));
            if (!r) return {};
            w = static_cast<float>(std::max(r->w, r->ow)) * d.scale;
            h = static_cast<float>(std::max(r->h, r->oh)) * d.scale;
            break;
        }
        default: break;
    }
    float c = std::abs(std::cos(d.angle * kDegToRad)), s = std::abs(std::sin(d.angle * kDegToRad));
    float hw = (w * c + h * s) / 2 + 2, hh = (w * s + h * c) / 2 + 2;  // 2 px for soft rims
    return {d.cx - hw, d.cy - hh, d.cx + hw, d.cy + hh};
}

std::optional<std::string> SceneRenderer::draw_changes(const DrawList& list, bool complete) {
    if (auto err = prepare(list, complete)) return err;
    if (complete && textures_.missing()) return std::nullopt;

    const std::size_t n = list.items.size();
    std::vector<std::uint64_t> hashes(n);
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = item_hash(list.items[i]);
        boxes[i] = bounds(list, list.items[i]);
    }
    const bool comparable = prev_valid_ && prev_background_ == list.background && prev_hash_.size() == n &&
                            prev_w_ == list.width && prev_h_ == list.height;
    bool full = !comparable;
    Box dirty{1e9f, 1e9f, -1e9f, -1e9f};
    // What moved lately, and whether something moves on from the last frame (a drag,
    // an animation) rather than changed once (a tap).
    if (!comparable) ages_.assign(n, kMovingFor);
    auto grow = [&](const Box& b) {
        if (b.empty()) return;
        dirty = {std::min(dirty.x0, b.x0), std::min(dirty.y0, b.y0), std::max(dirty.x1, b.x1), std::max(dirty.y1, b.y1)};
    };
    // A picture that moves on at its size is drawn from copies made once at that size,
    // near its place (a blend rather than a filter each frame); the draw after it
    // stops puts it where it is. A single change is drawn where it is at once.
    const bool snaps = comparable && painter_.snaps_moving();
    std::vector<bool> snapped(n, false);
    bool continuing = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!comparable || hashes[i] == prev_hash_[i]) {
            ages_[i] = static_cast<std::uint8_t>(std::min<int>(ages_[i] + 1, kMovingFor));
            if (snaps && snapped_[i]) grow(boxes[i]);
            continue;
        }
        const bool on = ages_[i] == 0;
        continuing = continuing || on;
        ages_[i] = 0;
        const DrawItem& d = list.items[i];
        snapped[i] = snaps && on && d.kind == DrawItem::Kind::Sprite && d.sprite && d.angle == 0 && !d.flip_x &&
                     !d.flip_y && d.w == prev_size_[i].x && d.h == prev_size_[i].y;
        grow(prev_box_[i]);
        grow(boxes[i]);
    }
    std::size_t lowest = 0;  // the lowest item that moved lately
    while (lowest < n && ages_[lowest] >= kMovingFor) ++lowest;
    // The layer holds what lies below its split as it was drawn: it is stale once one
    // of those changed.
    if (!comparable || lowest < layer_split_ || !painter_.keeps_layer()) layer_split_ = 0;
    if (lowest == n) {  // nothing moves: the layer's memory goes till something does
        layer_split_ = 0;
        painter_.drop_layer();
    }

    SDL_Rect clip{0, 0, list.width, list.height};
    if (!full) {
        clip = {0, 0, 0, 0};
        if (!dirty.empty()) {
            int x0 = std::max(0, static_cast<int>(std::floor(dirty.x0)));
            int y0 = std::max(0, static_cast<int>(std::floor(dirty.y0)));
            int x1 = std::min(list.width, static_cast<int>(std::ceil(dirty.x1)));
            int y1 = std::min(list.height, static_cast<int>(std::ceil(dirty.y1)));
            clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        if (clip.w * clip.h > list.width * list.height * 6 / 10) full = true;
    }
    bool busy = full;  // most of the screen changes
    if (!full && !painter_.keeps_frame()) full = true;
    if (letterboxed() && (!bars_drawn_ || !painter_.keeps_frame() || prev_background_ != list.background)) {
        // The bars take the background's colour, drawn once; frames then stay inside.
        painter_.begin_frame(nullptr, false);
        painter_.clear(to_sdl(list.background));
        painter_.end_frame();
        bars_drawn_ = true;
        full = true;
    }
    bool nothing = !full && (clip.w == 0 || clip.h == 0);
    last_share_ = full ? 1.0f : nothing ? 0.0f : static_cast<float>(clip.w * clip.h) / static_cast<float>(list.width * list.height);

    // A frame redrawn in part starts from the layer when it has one below what moves;
    // a motion that goes on gets one made (or raised to what moves now).
    std::size_t from = 0;
    if (!full && !nothing && lowest > 0 && lowest < n) {
        if (layer_split_ > 0 && (layer_split_ == lowest || !continuing)) from = layer_split_;
        else if (continuing) from = make_layer(list, lowest, hashes);
    }

    SDL_Rect area = moved(clip, viewport_);
    if (letterboxed()) painter_.begin_frame(full ? &viewport_ : &area, busy);
    else painter_.begin_frame(full ? nullptr : &area, busy);
    if (nothing) {
        for (const DrawItem& d : list.items) keep(list, d);
    } else {
        if (from > 0) painter_.restore_layer(area);
        else painter_.clear(to_sdl(list.background));
        for (std::size_t i = 0; i < n; ++i) {
            const Box& b = boxes[i];
            if (i < from || (!full && (b.x1 < static_cast<float>(clip.x) || b.x0 > static_cast<float>(clip.x + clip.w) ||
                                       b.y1 < static_cast<float>(clip.y) || b.y0 > static_cast<float>(clip.y + clip.h)))) {
                // Shown from the layer, left as it was, or just off the screen: its
                // picture stays, or the next prepare() would ask for it again at once.
                keep(list, list.items[i]);
                continue;
            }
            draw_item(list, list.items[i], snapped[i]);
            if (missing_) hashes[i] = 0;  // still decoding: draw it again once it is there
        }
    }
    painter_.end_frame();
    last_from_ = from;

    prev_hash_ = std::move(hashes);
    prev_box_ = std::move(boxes);
    prev_size_.resize(n);
    for (std::size_t i = 0; i < n; ++i) prev_size_[i] = {list.items[i].w, list.items[i].h};
    settling_ = std::find(snapped.begin(), snapped.end(), true) != snapped.end();
    snapped_ = std::move(snapped);
    prev_background_ = list.background;
    prev_w_ = list.width;
    prev_h_ = list.height;
    prev_valid_ = true;
    textures_.next_frame();
    texts_.next_frame();
    return text_failure(list);
}

std::size_t SceneRenderer::make_layer(const DrawList& list, std::size_t split, std::vector<std::uint64_t>& hashes) {
    layer_split_ = 0;
    const SDL_Rect screen = letterboxed() ? viewport_ : SDL_Rect{0, 0, list.width, list.height};
    if (!painter_.begin_layer(screen)) return 0;
    painter_.clear(to_sdl(list.background));
    for (std::size_t i = 0; i < split; ++i) {
        draw_item(list, list.items[i]);
        if (missing_) hashes[i] = 0;  // a hole in the layer: remade once it is there
    }
    painter_.end_layer();
    layer_split_ = split;
    ++layers_made_;
    return split;
}

void SceneRenderer::keep(const DrawList& list, const DrawItem& d) {
    if (d.sprite) textures_.get(d.sprite, drawn_px(list, d));
}

void SceneRenderer::sprite(const DrawItem& d) {
    const Picture* p = d.sprite ? textures_.get(d.sprite, drawn_px({}, d)) : textures_.dot();
    if (!p) {
        missing_ = d.sprite != nullptr;
        return;
    }
    painter_.copy(*p, at(d, d.w, d.h), d.angle, d.flip_x, d.flip_y, to_sdl(d.color));
}

void SceneRenderer::text(const DrawItem& d) {
    int px = static_cast<int>(std::lround(d.font_px));
    int wrap = static_cast<int>(std::lround(d.wrap_px));
    int outline = text_outline_px(d);
    const TextCache::Rendered* r = texts_.get(d.text, px, wrap, outline);
    if (!r) return;
    if (r->outline)
        painter_.copy(*r->outline, at(d, static_cast<float>(r->ow) * d.scale, static_cast<float>(r->oh) * d.scale),
                      d.angle, d.flip_x, d.flip_y, to_sdl(d.outline));
    painter_.copy(*r->fill, at(d, static_cast<float>(r->w) * d.scale, static_cast<float>(r->h) * d.scale), d.angle,
                  d.flip_x, d.flip_y, to_sdl(d.color));
}

void SceneRenderer::ring(const DrawItem& d) {
    float side = d.w;
    const float cx = d.cx + static_cast<float>(viewport_.x), cy = d.cy + static_cast<float>(viewport_.y);
    if (const Picture* p = d.sprite ? textures_.get(d.sprite, drawn_px({}, d)) : nullptr) {
        painter_.copy(*p, at(d, side, side), 0, false, false, to_sdl({1, 1, 1, 0.3f}));
        texture_sector(painter_, *p, cx, cy, side, d.progress, d.color);
        return;
    }
    float outer = side / 2, thick = std::max(3.0f, side * 0.07f);
    fill_arc(painter_, cx, cy, outer - thick, outer, 1.0f, {1, 1, 1, 0.55f});
    fill_arc(painter_, cx, cy, outer - thick, outer, d.progress, d.color);
}

void SceneRenderer::advert(const DrawList& list, const DrawItem& d) {
    const float w = static_cast<float>(list.width), h = static_cast<float>(list.height);
    // Drawn about the screen's centre, wherever the screen lies in the output.
    auto centred = [&](float cx, float cy, float cw, float ch) {
        return SDL_FRect{cx - cw / 2 + static_cast<float>(viewport_.x), cy - ch / 2 + static_cast<float>(viewport_.y),
                         cw, ch};
    };
    const float ox = static_cast<float>(viewport_.x), oy = static_cast<float>(viewport_.y);
    SDL_Color bg = to_sdl(d.color);
    bg.a = 255;
    painter_.fill(bg);
    if (const Picture* p = d.sprite ? textures_.get(d.sprite, drawn_px(list, d)) : nullptr) {
        float aspect = d.sprite->pixel_height > 0
                           ? static_cast<float>(d.sprite->pixel_width) / static_cast<float>(d.sprite->pixel_height)
                           : 1.0f;
        float ih = h * 0.7f, iw = ih * aspect;
        if (iw > w * 0.85f) iw = w * 0.85f, ih = iw / aspect;
        painter_.copy(*p, centred(w / 2, h / 2, iw, ih), 0, false, false, to_sdl({1, 1, 1, 1}));
    } else if (const Picture* dot = textures_.dot()) {
        // Three soft bubbles: something calm to look at for a few seconds.
        const Color pastel[3] = {{1.0f, 0.80f, 0.82f, 0.9f}, {0.80f, 0.92f, 0.80f, 0.9f}, {1.0f, 0.93f, 0.70f, 0.9f}};
        for (int i = 0; i < 3; ++i) {
            float s = h * 0.22f;
            painter_.copy(*dot, centred(w / 2 + (static_cast<float>(i) - 1) * s * 1.3f, h / 2, s, s), 0, false, false,
                         to_sdl(pastel[i]));
        }
    }
    float bw = w * 0.4f, bh = std::max(4.0f, h * 0.012f), by = h * 0.9f + oy;
    fill_quad(painter_, w / 2 + ox, by, bw, bh, 0, {1, 1, 1, 0.7f});
    float fw = bw * d.progress;
    if (fw > 0.5f) fill_quad(painter_, w / 2 - bw / 2 + fw / 2 + ox, by, fw, bh, 0, {0.55f, 0.65f, 0.90f, 1.0f});
}

}  // namespace sp::sdl
