#include "platform/backend/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/backend/raster/pixel_math.h"

namespace sp::raster {
namespace {

using namespace detail;

constexpr int kSub = 8;  // vertices snap to 1/256 px
// Farther than this from the origin a vertex is dropped with its triangle: it keeps
// the exact edge arithmetic inside 64 bits.
constexpr double kMaxCoord = double(1 << 20);

// An attribute as a plane over the screen: value at pixel centre (X, Y) is
// at + dx * X + dy * Y.
struct Plane {
    double at = 0, dx = 0, dy = 0;
};

double clamp_finite(double v, double lo, double hi) {
    v = v > lo ? v : lo;  // NaN lands on lo
    return v < hi ? v : hi;
}
u32 channel(double v) { return static_cast<u32>(clamp_finite(v, 0, 255) + 0.5); }

// Clamped to the picture's edge: a textured mesh's own edges bound what it shows.
u64 sample_clamped(const Image& img, double s, double t) {
    const i64 su = round_i64(clamp_finite(s, -1, img.w) * kOne), sv = round_i64(clamp_finite(t, -1, img.h) * kOne);
    const i64 ix = su >> kFrac, iy = sv >> kFrac;
    const i64 x0 = std::clamp<i64>(ix, 0, img.w - 1), x1 = std::clamp<i64>(ix + 1, 0, img.w - 1);
    const i64 y0 = std::clamp<i64>(iy, 0, img.h - 1), y1 = std::clamp<i64>(iy + 1, 0, img.h - 1);
    const u32* r0 = img.px + y0 * img.stride;
    const u32* r1 = img.px + y1 * img.stride;
    return bilinear(r0[x0], r0[x1], r1[x0], r1[x1], fraction(su), fraction(sv));
}

void draw_triangle(const Target& t, const Box& box, const Image* img, const Vertex* v0, const Vertex* v1,
                   const Vertex* v2) {
    const Vertex* v[3] = {v0, v1, v2};
    for (const Vertex* p : v)
        if (!(std::fabs(p->x) <= kMaxCoord && std::fabs(p->y) <= kMaxCoord)) return;
    i64 X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = round_i64(double(v[i]->x) * (1 << kSub));
        Y[i] = round_i64(double(v[i]->y) * (1 << kSub));
    }
    i64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return;
    if (area < 0) {  // one winding from here on
        std::swap(v[1], v[2]), std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
        area = -area;
    }

    // Pixel centres (256 x + 128) within the triangle's bounds.
    constexpr i64 kHalf = i64{1} << (kSub - 1);
    const i64 min_x = std::min({X[0], X[1], X[2]}), max_x = std::max({X[0], X[1], X[2]});
    const i64 min_y = std::min({Y[0], Y[1], Y[2]}), max_y = std::max({Y[0], Y[1], Y[2]});
    const i64 x0 = std::max<i64>(box.x0, ceil_div(min_x - kHalf, 1 << kSub));
    const i64 x1 = std::min<i64>(box.x1, floor_div(max_x - kHalf, 1 << kSub) + 1);
    const i64 y0 = std::max<i64>(box.y0, ceil_div(min_y - kHalf, 1 << kSub));
    const i64 y1 = std::min<i64>(box.y1, floor_div(max_y - kHalf, 1 << kSub) + 1);
    if (x0 >= x1 || y0 >= y1) return;

    // Edge i runs from vertex i to i + 1; inside is where every edge function is >= 0.
    // Top-left edges keep centres exactly on them, the others do not, so an edge shared
    // by two triangles (run in opposite directions) gives its centres to one of them.
    struct Edge {
        i64 dx, dy, bias;
    } e[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        e[i].dx = X[j] - X[i];
        e[i].dy = Y[j] - Y[i];
        const bool top_left = e[i].dy < 0 || (e[i].dy == 0 && e[i].dx > 0);
        e[i].bias = top_left ? 0 : 1;
    }

    // Attribute planes, in pixels, from the snapped corners.
    const double px0 = double(X[0]) / (1 << kSub), py0 = double(Y[0]) / (1 << kSub);
    const double ex1 = double(X[1] - X[0]) / (1 << kSub), ey1 = double(Y[1] - Y[0]) / (1 << kSub);
    const double ex2 = double(X[2] - X[0]) / (1 << kSub), ey2 = double(Y[2] - Y[0]) / (1 << kSub);
    const double inv = 1.0 / (ex1 * ey2 - ey1 * ex2);
    const auto plane = [&](double f0, double f1, double f2) {
        Plane p;
        p.dx = ((f1 - f0) * ey2 - (f2 - f0) * ey1) * inv;
        p.dy = ((f2 - f0) * ex1 - (f1 - f0) * ex2) * inv;
        p.at = f0 - p.dx * px0 - p.dy * py0;
        return p;
    };
    const auto finite_or_zero = [](float f) { return std::isfinite(f) ? double(f) : 0.0; };
    const Plane pr = plane(v[0]->color.r, v[1]->color.r, v[2]->color.r);
    const Plane pg = plane(v[0]->color.g, v[1]->color.g, v[2]->color.g);
    const Plane pb = plane(v[0]->color.b, v[1]->color.b, v[2]->color.b);
    const Plane pa = plane(v[0]->color.a, v[1]->color.a, v[2]->color.a);
    Plane ps, pt;
    if (img) {
        // Texel-space sample positions, centred like draw_image's.
        ps = plane(finite_or_zero(v[0]->u) * img->w - 0.5, finite_or_zero(v[1]->u) * img->w - 0.5,
                   finite_or_zero(v[2]->u) * img->w - 0.5);
        pt = plane(finite_or_zero(v[0]->v) * img->h - 0.5, finite_or_zero(v[1]->v) * img->h - 0.5,
                   finite_or_zero(v[2]->v) * img->h - 0.5);
    }

    const i64 step = i64{1} << kSub;
    for (i64 y = y0; y < y1; ++y) {
        const i64 cy = y * step + kHalf, cx0 = x0 * step + kHalf;
        i64 first = 0, last = x1 - x0;
        for (int i = 0; i < 3; ++i) {
            // E(x) = dx * (cy - Yi) - dy * (cx - Xi), stepping -dy * 256 per pixel.
            const i64 f0 = e[i].dx * (cy - Y[i]) - e[i].dy * (cx0 - X[i]);
            const i64 k = -e[i].dy * step;
            if (k == 0) {
                if (f0 < e[i].bias) last = first;
            } else if (k > 0) {
                first = std::max(first, ceil_div(e[i].bias - f0, k));
            } else {
                last = std::min(last, floor_div(f0 - e[i].bias, -k) + 1);
            }
        }
        if (first >= last) continue;

        u32* dst = row_of(t, static_cast<int>(y));
        const double fy = y + 0.5;
        for (i64 x = x0 + first; x < x0 + last; ++x) {
            const double fx = x + 0.5;
            const auto at = [fx, fy](const Plane& p) { return p.at + p.dx * fx + p.dy * fy; };
            const u32 a = channel(at(pa));
            if (a == 0) continue;
            const u32 r = channel(at(pr)), g = channel(at(pg)), b = channel(at(pb));
            u64 s;
            if (img) {
                const u64 tex = sample_clamped(*img, at(ps), at(pt));
                s = tinted<Tinting::colour>(tex, {mul255(b, a), mul255(g, a), mul255(r, a), a});
            } else {
                s = u64{mul255(b, a)} | (u64{mul255(r, a)} << 16) | (u64{mul255(g, a)} << 32) | (u64{a} << 48);
            }
            if (s == 0) continue;
            dst[x] = over(s, dst[x]);
        }
    }
}

}  // namespace

void draw_triangles(Target t, Rect clip, const Image* img, const Vertex* v, int vertex_count, const int* idx,
                    int index_count) {
    const Box box = drawable(t, clip);
    if (box.empty() || !v || !idx || vertex_count <= 0 || index_count < 3) return;
    if (img && !usable(*img)) return;  // nothing to sample: every pixel would be transparent
    for (int i = 0; i <= index_count - 3; i += 3) {
        const int a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
        draw_triangle(t, box, img, &v[a], &v[b], &v[c]);
    }
}

}  // namespace sp::raster
