#include "platform/backend/sdl/raster_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/backend/host/host.h"
#include "platform/backend/sdl/png_file.h"
#include "platform/core/math.h"

namespace sp::sdl {
namespace {

// How a picture's pixels were allocated: SDL_malloc, or SDL's own for a surface's.
struct FreePixels {
    void (*free)(void*) = SDL_free;
    void operator()(std::uint32_t* p) const { free(p); }
};

struct SoftPicture : Picture {
    std::unique_ptr<std::uint32_t[], FreePixels> px;  // premultiplied ARGB, w per row (not zeroed first: all written)
    raster::Image image() const { return {px.get(), w, h, w}; }

    // Never reused, unlike an address: names the pixels to the resampled copies.
    std::uint64_t serial = 0;
};

std::uint64_t next_serial = 0;

// Rows of RGB bytes as opaque ARGB words; four pixels from three words where the byte
// order allows (a background's worth in a fraction of a millisecond).
void rgb_row(const Uint8* in, std::uint32_t* out, int n) {
    int x = 0;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    for (; x + 4 <= n; x += 4, in += 12) {
        std::uint32_t w[3];
        std::memcpy(w, in, 12);
        out[x] = 0xFF000000u | (w[0] & 0xFFu) << 16 | (w[0] & 0xFF00u) | (w[0] >> 16 & 0xFFu);
        out[x + 1] = 0xFF000000u | (w[0] >> 24) << 16 | (w[1] & 0xFFu) << 8 | (w[1] >> 8 & 0xFFu);
        out[x + 2] = 0xFF000000u | (w[1] >> 16 & 0xFFu) << 16 | (w[1] >> 24) << 8 | (w[2] & 0xFFu);
        out[x + 3] = 0xFF000000u | (w[2] >> 8 & 0xFFu) << 16 | (w[2] >> 16 & 0xFFu) << 8 | (w[2] >> 24);
    }
#endif
    for (; x < n; ++x, in += 3) out[x] = 0xFF000000u | (Uint32{in[0]} << 16) | (Uint32{in[1]} << 8) | in[2];
}

// Rows of RGBA bytes as ARGB words (straight alpha still).
void rgba_row(const Uint8* in, std::uint32_t* out, int n) {
    for (int x = 0; x < n; ++x, in += 4) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        std::uint32_t v;
        std::memcpy(&v, in, 4);
        out[x] = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
#else
        out[x] = (Uint32{in[3]} << 24) | (Uint32{in[0]} << 16) | (Uint32{in[1]} << 8) | in[2];
#endif
    }
}

// Red and blue exchanged where they lie, opaque: ARGB words become R, G, B, 255 in memory
// (a canvas's order), and back.
void swap_red_blue(SDL_Surface* s, const SDL_Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = r.x; x < r.x + r.w; ++x) {
            const std::uint32_t v = row[x];
            row[x] = 0xFF000000u | (v & 0xFF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        }
    }
}

// A page's canvas takes its pixels from a window surface in R, G, B order; the
// rasteriser draws there in its own order, exchanging red and blue only to put them.
bool swapped_at_put(Uint32 f) { return host::kPutsPixels && f == SDL_PIXELFORMAT_XBGR8888; }

raster::Rgba rgba(SDL_Color c) { return {c.r, c.g, c.b, c.a}; }

bool drawable_format(Uint32 f) { return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888; }

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect r;
    SDL_UnionRect(&a, &b, &r);
    return r;
}

}  // namespace

RasterPainter::RasterPainter(SDL_Window* window) : window_(window) {}

RasterPainter::RasterPainter(int w, int h) {
    memory_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888);
}

RasterPainter::~RasterPainter() {
    if (memory_) SDL_FreeSurface(memory_);
}

bool RasterPainter::acquire() {
    if (!window_) {
        if (!memory_) return false;
        target_ = {static_cast<std::uint32_t*>(memory_->pixels), memory_->w, memory_->h, memory_->pitch / 4};
        return true;
    }
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return false;
    if (s != shown_ || s->w != target_.w || s->h != target_.h) {
        kept_ = false;
        shown_ = s;
        if (memory_) SDL_FreeSurface(memory_);
        memory_ = nullptr;
        // A display of another depth gets a frame of ours, converted as it is shown.
        if (!drawable_format(s->format->format) && !swapped_at_put(s->format->format)) {
            memory_ = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!memory_) return false;
        }
    }
    SDL_Surface* pixels = memory_ ? memory_ : s;
    target_ = {static_cast<std::uint32_t*>(pixels->pixels), pixels->w, pixels->h, pixels->pitch / 4};
    return true;
}

SDL_Point RasterPainter::output_size() {
    if (!acquire()) return {0, 0};
    return {target_.w, target_.h};
}

std::unique_ptr<Picture> RasterPainter::make_picture(SDL_Surface* s) {
    // Decoded pictures come as RGBA or RGB bytes: those are reordered and premultiplied
    // in one pass; anything else is converted by SDL first.
    const Uint32 f = s->format->format;
    SDL_Surface* own = nullptr;
    if ((f != SDL_PIXELFORMAT_RGBA32 && f != SDL_PIXELFORMAT_RGB24 && f != SDL_PIXELFORMAT_ARGB8888) ||
        SDL_HasColorKey(s)) {
        own = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!own) return nullptr;
        s = own;
    }
    auto p = std::make_unique<SoftPicture>();
    p->serial = ++next_serial;
    p->w = s->w;
    p->h = s->h;
    p->px.reset(static_cast<std::uint32_t*>(SDL_malloc(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4)));
    if (!p->px) {
        if (own) SDL_FreeSurface(own);
        throw std::bad_alloc();  // as a failed new: the caller names what it was doing
    }
    const int bytes = s->format->BytesPerPixel;
    const bool rgba = s->format->format == SDL_PIXELFORMAT_RGBA32;
    for (int y = 0; y < s->h; ++y) {
        const Uint8* in = static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        std::uint32_t* out = p->px.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w);
        if (bytes == 3) rgb_row(in, out, s->w);
        else if (rgba) rgba_row(in, out, s->w);
        else std::memcpy(out, in, static_cast<std::size_t>(s->w) * 4);
        if (bytes == 4) raster::premultiply(out, s->w, 1, s->w);  // while the row is in the cache
    }
    if (own) SDL_FreeSurface(own);
    return p;
}

std::unique_ptr<Picture> RasterPainter::take_picture(SDL_Surface* s) {
    // A decoded picture's own RGBA rows become the picture's, reordered and premultiplied
    // where they lie: a big picture's pixels are not written to fresh memory twice.
    const bool whole_rgba = s->format->format == SDL_PIXELFORMAT_RGBA32 && s->pixels && s->pitch == s->w * 4 &&
                            !(s->flags & SDL_PREALLOC) && !SDL_HasColorKey(s) && !SDL_MUSTLOCK(s);
    if (!whole_rgba) return make_picture(s);
    auto p = std::make_unique<SoftPicture>();
    p->serial = ++next_serial;
    p->w = s->w;
    p->h = s->h;
    auto* px = static_cast<std::uint32_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        std::uint32_t* row = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w);
        rgba_row(reinterpret_cast<const Uint8*>(row), row, s->w);
        raster::premultiply(row, s->w, 1, s->w);
    }
    p->px = {px, {(s->flags & SDL_SIMD_ALIGNED) ? SDL_SIMDFree : SDL_free}};
    s->flags = (s->flags | SDL_PREALLOC) & ~SDL_SIMD_ALIGNED;  // freeing the surface leaves them
    return p;
}

bool RasterPainter::keeps_frame() { return acquire() && kept_; }

// A page's canvas gets its context and first pixels in a task before the first frame's.
bool RasterPainter::warm_up(int step) {
    if (!host::kPutsPixels || step > 0) return false;
    host::ready_canvas();
    return true;
}

void RasterPainter::begin_frame(const SDL_Rect* area, bool) {
    if (!acquire()) {
        target_ = {};
        area_ = {};
        return;
    }
    SDL_Rect all{0, 0, target_.w, target_.h}, a = all;
    if (area && !SDL_IntersectRect(area, &all, &a)) a = {0, 0, 0, 0};
    area_ = {a.x, a.y, a.w, a.h};
    resampled_.next_frame();
}

void RasterPainter::end_frame() {
    if (!target_.px) return;
    dirty_ = unite(dirty_, SDL_Rect{area_.x, area_.y, area_.w, area_.h});
    kept_ = true;
}

void RasterPainter::present() {
    if (!window_ || !shown_ || dirty_.w <= 0 || dirty_.h <= 0) return;
    if (memory_) {
        SDL_Rect r = dirty_;
        SDL_BlitSurface(memory_, &dirty_, shown_, &r);
    }
    SDL_Rect all{0, 0, shown_->w, shown_->h}, put{};
    const bool visible = SDL_IntersectRect(&dirty_, &all, &put);
    const bool swap = visible && !memory_ && swapped_at_put(shown_->format->format);
    if (swap) swap_red_blue(shown_, put);
    const bool put_done =
        visible && host::put_pixels(shown_->pixels, shown_->pitch, shown_->w, shown_->h, put.x, put.y, put.w, put.h);
    if (swap) swap_red_blue(shown_, put);  // the kept frame is the rasteriser's again
    if (!put_done) SDL_UpdateWindowSurfaceRects(window_, &dirty_, 1);
    dirty_ = {0, 0, 0, 0};
}

std::optional<std::string> RasterPainter::save_png(const std::filesystem::path& file) {
    if (!target_.px && !acquire()) return std::string("cannot read the frame: ") + SDL_GetError();
    // The alpha byte of a window's pixels means nothing: save colour only.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(target_.px, target_.w, target_.h, 32, target_.stride * 4,
                                                        SDL_PIXELFORMAT_RGB888);
    if (!s) return std::string("cannot read the frame: ") + SDL_GetError();
    std::optional<std::string> err;
    err = write_png(s, file);
    SDL_FreeSurface(s);
    return err;
}

bool RasterPainter::begin_layer(const SDL_Rect& area) {
    if (!acquire()) return false;
    if (layer_w_ != target_.w || layer_h_ != target_.h) {
        layer_.assign(static_cast<std::size_t>(target_.w) * static_cast<std::size_t>(target_.h), 0);
        layer_w_ = target_.w;
        layer_h_ = target_.h;
    }
    layer_kept_ = false;
    SDL_Rect all{0, 0, target_.w, target_.h}, a{};
    if (!SDL_IntersectRect(&area, &all, &a)) a = {0, 0, 0, 0};
    target_ = {layer_.data(), layer_w_, layer_h_, layer_w_};
    area_ = {a.x, a.y, a.w, a.h};
    return true;
}

void RasterPainter::end_layer() {
    layer_kept_ = target_.px == layer_.data();
    if (!acquire()) target_ = {};
    area_ = {};
}

bool RasterPainter::keeps_layer() {
    return layer_kept_ && acquire() && layer_w_ == target_.w && layer_h_ == target_.h;
}

void RasterPainter::restore_layer(const SDL_Rect& area) {
    if (!layer_kept_ || layer_w_ != target_.w || layer_h_ != target_.h) return;
    SDL_Rect frame{area_.x, area_.y, area_.w, area_.h}, in{};
    if (!SDL_IntersectRect(&area, &frame, &in)) return;
    raster::put_back(target_, {in.x, in.y, in.w, in.h}, {layer_.data(), layer_w_, layer_h_, layer_w_});
}

void RasterPainter::drop_layer() {
    layer_ = {};
    layer_w_ = layer_h_ = 0;
    layer_kept_ = false;
}

void RasterPainter::clear(SDL_Color c) { raster::fill(target_, area_, area_, {c.r, c.g, c.b, 255}, false); }

void RasterPainter::fill(SDL_Color c) { raster::fill(target_, area_, area_, rgba(c), true); }

void RasterPainter::copy(const Picture& p, const SDL_FRect& dst, float angle, bool flip_x, bool flip_y,
                      SDL_Color tint) {
    if (p.w <= 0 || p.h <= 0) return;
    const auto& pic = static_cast<const SoftPicture&>(p);
    // A moving picture is drawn from a copy resampled once, at the quarter pixel nearest
    // its place: a blend instead of a filter each frame, and no shift is seen in motion.
    // Still, it is drawn exactly where it is.
    if (moving_ && angle == 0 && !flip_x && !flip_y && dst.w > 0 && dst.h > 0) {
        const float su = dst.w / static_cast<float>(p.w), sv = dst.h / static_cast<float>(p.h);
        raster::Affine m{dst.x + dst.w / 2 - static_cast<float>(p.w) / 2 * su,
                         dst.y + dst.h / 2 - static_cast<float>(p.h) / 2 * sv, su, 0, 0, sv};
        if (resampled_.draw(target_, area_, pic.serial, pic.image(), m, rgba(tint))) return;
    }
    float c = 1, s = 0;
    if (angle != 0) {
        c = std::cos(angle * kDegToRad);
        s = std::sin(angle * kDegToRad);
    }
    // One picture pixel along u and v, on screen: the stretch, the flip, then the turn.
    float su = dst.w / static_cast<float>(p.w) * (flip_x ? -1.0f : 1.0f);
    float sv = dst.h / static_cast<float>(p.h) * (flip_y ? -1.0f : 1.0f);
    float cx = dst.x + dst.w / 2, cy = dst.y + dst.h / 2;
    float hx = -static_cast<float>(p.w) / 2 * su, hy = -static_cast<float>(p.h) / 2 * sv;  // corner, unturned
    raster::Affine m;
    m.ux = su * c;
    m.uy = su * s;
    m.vx = -sv * s;
    m.vy = sv * c;
    m.ox = cx + hx * c - hy * s;
    m.oy = cy + hx * s + hy * c;
    raster::draw_image(target_, area_, pic.image(), m, rgba(tint));
}

void RasterPainter::geometry(const Picture* p, const SDL_Vertex* v, int vertex_count, const int* idx,
                          int index_count) {
    if (vertex_count <= 0) return;
    vertices_.resize(static_cast<std::size_t>(vertex_count));
    for (int i = 0; i < vertex_count; ++i)
        vertices_[static_cast<std::size_t>(i)] = {v[i].position.x, v[i].position.y, rgba(v[i].color), v[i].tex_coord.x,
                                                  v[i].tex_coord.y};
    raster::Image img;
    if (p) img = static_cast<const SoftPicture*>(p)->image();
    raster::draw_triangles(target_, area_, p ? &img : nullptr, vertices_.data(), vertex_count, idx, index_count);
}

}  // namespace sp::sdl
