#include "platform/backend/sdl/raster_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/backend/sdl/png_file.h"
#include "platform/core/math.h"

namespace sp::sdl {
namespace {

struct SoftPicture : Picture {
    std::vector<std::uint32_t> px;  // premultiplied ARGB, w per row
    raster::Image image() const { return {px.data(), w, h, w}; }
};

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
        if (!drawable_format(s->format->format)) {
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
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return nullptr;
    auto p = std::make_unique<SoftPicture>();
    p->w = argb->w;
    p->h = argb->h;
    p->px.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
    for (int y = 0; y < argb->h; ++y)
        std::memcpy(p->px.data() + static_cast<std::size_t>(y) * argb->w,
                    static_cast<const Uint8*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch,
                    static_cast<std::size_t>(argb->w) * 4);
    SDL_FreeSurface(argb);
    raster::premultiply(p->px.data(), p->w, p->h, p->w);
    return p;
}

bool RasterPainter::keeps_frame() { return acquire() && kept_; }

void RasterPainter::begin_frame(const SDL_Rect* area, bool) {
    if (!acquire()) {
        target_ = {};
        area_ = {};
        return;
    }
    SDL_Rect all{0, 0, target_.w, target_.h}, a = all;
    if (area && !SDL_IntersectRect(area, &all, &a)) a = {0, 0, 0, 0};
    area_ = {a.x, a.y, a.w, a.h};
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
    SDL_UpdateWindowSurfaceRects(window_, &dirty_, 1);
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

void RasterPainter::clear(SDL_Color c) { raster::fill(target_, area_, area_, {c.r, c.g, c.b, 255}, false); }

void RasterPainter::fill(SDL_Color c) { raster::fill(target_, area_, area_, rgba(c), true); }

void RasterPainter::copy(const Picture& p, const SDL_FRect& dst, float angle, bool flip_x, bool flip_y,
                      SDL_Color tint) {
    if (p.w <= 0 || p.h <= 0) return;
    const auto& pic = static_cast<const SoftPicture&>(p);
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
