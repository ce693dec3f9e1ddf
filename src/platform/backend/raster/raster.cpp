#include "platform/backend/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SP_RASTER_SSE2 1
#endif

namespace sp::raster {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// The per-pixel helpers must fold into their loops; -O2 alone leaves some as calls.
#if defined(__GNUC__)
#define SP_HOT inline __attribute__((always_inline))
#else
#define SP_HOT inline
#endif

// A pixel spread over four 16-bit lanes (B, R, G, A from the bottom), so that one
// multiply scales every channel and sums of weighted pixels cannot carry across.
constexpr u64 kLanes = 0x00FF00FF00FF00FFull;
constexpr u64 kHalfLanes = 0x0080008000800080ull;

SP_HOT u64 spread(u32 p) {
    const u64 q = p;
    return (q | (q << 24)) & kLanes;
}
SP_HOT u32 gather(u64 e) { return static_cast<u32>(e | (e >> 24)); }
SP_HOT u32 alpha_of(u64 e) { return static_cast<u32>(e >> 48); }

// a * b / 255, rounded, exact for bytes.
SP_HOT u32 mul255(u32 a, u32 b) {
    const u32 t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
SP_HOT u64 mul255_lanes(u64 e, u32 k) {
    const u64 t = e * k + kHalfLanes;
    return ((t + ((t >> 8) & kLanes)) >> 8) & kLanes;
}

// Premultiplied source over d. Valid premultiplied input cannot overflow a channel.
SP_HOT u32 over(u64 s, u32 d) {
    const u32 sa = alpha_of(s);
    if (sa == 255) return gather(s);
    return gather(s + mul255_lanes(spread(d), 255 - sa));
}

u32 pack(Rgba c) {
    return (u32{c.a} << 24) | (u32{c.r} << 16) | (u32{c.g} << 8) | u32{c.b};
}

// Inclusive-exclusive pixel bounds.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Box intersect(Box b, Rect r) {
    if (r.w <= 0 || r.h <= 0) return {};
    const i64 x0 = std::max<i64>(b.x0, r.x), y0 = std::max<i64>(b.y0, r.y);
    const i64 x1 = std::min<i64>(b.x1, i64{r.x} + r.w), y1 = std::min<i64>(b.y1, i64{r.y} + r.h);
    if (x0 >= x1 || y0 >= y1) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

Box drawable(const Target& t, Rect clip) {
    if (!t.px || t.w <= 0 || t.h <= 0 || t.stride < t.w) return {};
    return intersect({0, 0, t.w, t.h}, clip);
}

bool usable(const Image& img) { return img.px && img.w > 0 && img.h > 0 && img.stride >= img.w; }

u32* row_of(const Target& t, int y) { return t.px + static_cast<std::ptrdiff_t>(y) * t.stride; }

i64 floor_div(i64 a, i64 b) {  // b > 0
    const i64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
i64 ceil_div(i64 a, i64 b) { return -floor_div(-a, b); }  // b > 0

// Floor and round for values well inside the 64-bit range, without a library call.
SP_HOT i64 floor_i64(double v) {
    const i64 i = static_cast<i64>(v);
    return i - (static_cast<double>(i) > v);
}
SP_HOT i64 round_i64(double v) { return floor_i64(v + 0.5); }

// Narrows (lo, hi) to the t where l < base + slope * t < h; inv is 1 / slope.
SP_HOT void keep_between(double base, double slope, double inv, double l, double h, double& lo, double& hi) {
    if (slope == 0) {
        if (!(base > l && base < h)) hi = lo;
        return;
    }
    double a = (l - base) * inv, b = (h - base) * inv;
    if (slope < 0) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

// --- pictures -------------------------------------------------------------------

constexpr int kFrac = 16;  // sample positions walk in 16.16 fixed point
constexpr i64 kOne = i64{1} << kFrac;

SP_HOT u32 fraction(i64 s) { return static_cast<u32>(s >> (kFrac - 8)) & 255; }  // 8-bit weight

SP_HOT u64 lerp_lanes(u64 a, u64 b, u32 f) { return ((a * (256 - f) + b * f + kHalfLanes) >> 8) & kLanes; }

// Across, then down, rounding after each; exact where the fractions are 0. The SSE2
// walk below does the same arithmetic, so both give the same pixels.
SP_HOT u64 bilinear(u32 p00, u32 p10, u32 p01, u32 p11, u32 fx, u32 fy) {
    return lerp_lanes(lerp_lanes(spread(p00), spread(p10), fx), lerp_lanes(spread(p01), spread(p11), fx), fy);
}

// How a tint scales a premultiplied sample: factors per channel, 255 = unchanged.
enum class Tinting { none, grey, colour };
struct Tint {
    u32 kb, kg, kr, ka;
};

template <Tinting T>
SP_HOT u64 tinted(u64 e, const Tint& k) {
    if constexpr (T == Tinting::none) {
        return e;
    } else if constexpr (T == Tinting::grey) {
        return mul255_lanes(e, k.ka);
    } else {
        return u64{mul255(static_cast<u32>(e) & 255, k.kb)} | (u64{mul255(static_cast<u32>(e >> 16) & 255, k.kr)} << 16) |
               (u64{mul255(static_cast<u32>(e >> 32) & 255, k.kg)} << 32) | (u64{mul255(alpha_of(e), k.ka)} << 48);
    }
}

struct ImageRow {
    u32* dst;  // the target row, indexed by screen x
    i64 su, sv, dsu, dsv;  // 16.16 sample position at screen x = origin, and its step per pixel
    i64 origin;
};

// The four texels around a sample: top-left, top-right, bottom-left, bottom-right.
struct Taps {
    u32 p00, p10, p01, p11;
};

// All four inside the picture: plain reads.
struct InsideTaps {
    const u32* px;
    std::ptrdiff_t stride;
    SP_HOT const u32* at(i64 su, i64 sv) const { return px + (sv >> kFrac) * stride + (su >> kFrac); }
    SP_HOT Taps get(i64 su, i64 sv) const {
        const u32* p = at(su, sv);
        return {p[0], p[1], p[stride], p[stride + 1]};
    }
};

// Near the edge, where outside counts as transparent: clamped reads masked off, so
// there are no branches to mispredict.
struct RimTaps {
    const u32* px;
    std::ptrdiff_t stride;
    i64 w, h;
    SP_HOT Taps get(i64 su, i64 sv) const {
        const i64 ix = su >> kFrac, iy = sv >> kFrac;
        const auto mask = [](i64 i, i64 n) { return 0u - static_cast<u32>(i >= 0 && i < n); };
        const u32 mx0 = mask(ix, w), mx1 = mask(ix + 1, w), my0 = mask(iy, h), my1 = mask(iy + 1, h);
        const i64 x0 = std::clamp<i64>(ix, 0, w - 1), x1 = std::clamp<i64>(ix + 1, 0, w - 1);
        const u32* r0 = px + std::clamp<i64>(iy, 0, h - 1) * stride;
        const u32* r1 = px + std::clamp<i64>(iy + 1, 0, h - 1) * stride;
        return {r0[x0] & mx0 & my0, r0[x1] & mx1 & my0, r1[x0] & mx0 & my1, r1[x1] & mx1 & my1};
    }
};

template <Tinting T, class Fetch>
void walk_scalar(const ImageRow& r, const Fetch& fetch, i64 x0, i64 x1, const Tint& k) {
    u32* dst = r.dst;
    const i64 dsu = r.dsu, dsv = r.dsv;
    i64 su = r.su + (x0 - r.origin) * dsu, sv = r.sv + (x0 - r.origin) * dsv;
    for (i64 x = x0; x < x1; ++x, su += dsu, sv += dsv) {
        const Taps p = fetch.get(su, sv);
        if ((p.p00 | p.p10 | p.p01 | p.p11) == 0) continue;  // pictures are often mostly clear
        dst[x] = over(tinted<T>(bilinear(p.p00, p.p10, p.p01, p.p11, fraction(su), fraction(sv)), k), dst[x]);
    }
}

#if SP_RASTER_SSE2
SP_HOT __m128i mul255_sse(__m128i x, __m128i k) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, k), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
SP_HOT __m128i load2(const u32* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Two samples' taps as left of a, left of b, right of a, right of b; top row and bottom row.
SP_HOT void pair_taps(const InsideTaps& f, i64 su, i64 sv, i64 dsu, i64 dsv, __m128i& top, __m128i& bot) {
    const u32* pa = f.at(su, sv);
    const u32* pb = f.at(su + dsu, sv + dsv);
    top = _mm_unpacklo_epi32(load2(pa), load2(pb));
    bot = _mm_unpacklo_epi32(load2(pa + f.stride), load2(pb + f.stride));
}
SP_HOT void pair_taps(const RimTaps& f, i64 su, i64 sv, i64 dsu, i64 dsv, __m128i& top, __m128i& bot) {
    const Taps a = f.get(su, sv), b = f.get(su + dsu, sv + dsv);
    const auto i = [](u32 v) { return static_cast<int>(v); };
    top = _mm_set_epi32(i(b.p10), i(a.p10), i(b.p00), i(a.p00));
    bot = _mm_set_epi32(i(b.p11), i(a.p11), i(b.p01), i(a.p01));
}

// Two pixels a step, each channel in a 16-bit lane: B, G, R, A of the first pixel,
// then of the second. The same arithmetic as the scalar walk.
template <Tinting T, class Fetch>
void walk(const ImageRow& r, const Fetch& fetch, i64 x0, i64 x1, const Tint& k) {
    u32* dst = r.dst;
    const i64 dsu = r.dsu, dsv = r.dsv;
    i64 su = r.su + (x0 - r.origin) * dsu, sv = r.sv + (x0 - r.origin) * dsv;
    // The fractions of both pixels' u and v. Only their low 16 bits matter, and those
    // survive wrapping in 32 bits.
    const auto low = [](i64 v) { return static_cast<int>(static_cast<u32>(v)); };
    __m128i pos = _mm_set_epi32(low(sv + dsv), low(sv), low(su + dsu), low(su));
    const __m128i step = _mm_set_epi32(low(2 * dsv), low(2 * dsv), low(2 * dsu), low(2 * dsu));
    const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi32(255);
    const __m128i c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255), c256 = _mm_set1_epi16(256);
    const auto lane = [](u32 v) { return static_cast<short>(v); };
    const __m128i kv = _mm_set_epi16(lane(k.ka), lane(k.kr), lane(k.kg), lane(k.kb), lane(k.ka), lane(k.kr),
                                     lane(k.kg), lane(k.kb));
    i64 x = x0;
    for (; x + 1 < x1; x += 2) {
        __m128i top, bot;
        pair_taps(fetch, su, sv, dsu, dsv, top, bot);
        su += 2 * dsu, sv += 2 * dsv;
        const __m128i f32 = _mm_and_si128(_mm_srli_epi32(pos, kFrac - 8), byte);  // fx a, fx b, fy a, fy b
        pos = _mm_add_epi32(pos, step);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(top, bot), zero)) == 0xFFFF) continue;

        const __m128i f = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f32, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i fx = _mm_unpacklo_epi32(f, f), fy = _mm_unpackhi_epi32(f, f);  // each over its pixel's lanes
        const __m128i gx = _mm_sub_epi16(c256, fx), gy = _mm_sub_epi16(c256, fy);
        __m128i r0 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), gx),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), fx));
        __m128i r1 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(bot, zero), gx),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(bot, zero), fx));
        r0 = _mm_srli_epi16(_mm_add_epi16(r0, c128), 8);
        r1 = _mm_srli_epi16(_mm_add_epi16(r1, c128), 8);
        __m128i s = _mm_add_epi16(_mm_mullo_epi16(r0, gy), _mm_mullo_epi16(r1, fy));
        s = _mm_srli_epi16(_mm_add_epi16(s, c128), 8);
        if constexpr (T != Tinting::none) s = mul255_sse(s, kv);

        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        const __m128i d = _mm_unpacklo_epi8(load2(dst + x), zero);
        const __m128i out = _mm_add_epi16(s, mul255_sse(d, _mm_sub_epi16(c255, a)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(out, out));
    }
    if (x < x1) walk_scalar<T>(r, fetch, x, x1, k);
}
#else
template <Tinting T, class Fetch>
void walk(const ImageRow& r, const Fetch& fetch, i64 x0, i64 x1, const Tint& k) {
    walk_scalar<T>(r, fetch, x0, x1, k);
}
#endif

template <Tinting T>
void draw_image_with(const Target& t, const Box& box, const Image& img, const Affine& m, const Tint& k) {
    const double ux = m.ux, uy = m.uy, vx = m.vx, vy = m.vy, ox = m.ox, oy = m.oy;
    const double det = ux * vy - vx * uy;
    if (!std::isfinite(det) || det == 0) return;
    // Screen to picture: u = a * (X - ox) + b * (Y - oy), v = c * (X - ox) + d * (Y - oy).
    const double a = vy / det, b = -vx / det, c = -uy / det, d = ux / det;
    // A picture squeezed this thin covers no pixel centre worth drawing, and larger
    // steps would not fit the fixed-point walk.
    constexpr double kMaxStep = double(1 << 24);
    for (double q : {a, b, c, d})
        if (!(std::fabs(q) <= kMaxStep)) return;
    const double inv_a = a != 0 ? 1 / a : 0, inv_c = c != 0 ? 1 / c : 0;

    // Samples are non-zero only for u in (-0.5, w + 0.5), v in (-0.5, h + 0.5).
    const double w = img.w, h = img.h;
    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
    for (double u : {-0.5, w + 0.5})
        for (double v : {-0.5, h + 0.5}) {
            const double x = ox + u * ux + v * vx, y = oy + u * uy + v * vy;
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        }
    const double bx0 = std::max<double>(box.x0, std::floor(min_x)), bx1 = std::min<double>(box.x1, std::ceil(max_x));
    const double by0 = std::max<double>(box.y0, std::floor(min_y)), by1 = std::min<double>(box.y1, std::ceil(max_y));
    if (!(bx0 < bx1 && by0 < by1)) return;
    const i64 left = static_cast<i64>(bx0), right = static_cast<i64>(bx1);

    const InsideTaps inside_taps{img.px, img.stride};
    const RimTaps rim_taps{img.px, img.stride, img.w, img.h};
    // Fixed-point bounds of the interior: the sample's top-left tap at most (w - 2, h - 2).
    const i64 in_u = (i64{img.w} - 1) * kOne - 1, in_v = (i64{img.h} - 1) * kOne - 1;
    const i64 dsu = round_i64(a * kOne), dsv = round_i64(c * kOne);
    constexpr double kMargin = 1e-3;  // texels; what the estimate may be off by is far less

    for (int y = static_cast<int>(by0); y < static_cast<int>(by1); ++y) {
        // Sample position (u - 0.5, v - 0.5) as a function of the pixel centre's X.
        const double cy = y + 0.5 - oy;
        const double su0 = b * cy - a * ox - 0.5, sv0 = d * cy - c * ox - 0.5;
        // The pixels with any tap inside. An error in the estimate costs a faint pixel
        // or an empty one, never a read outside: the rim's taps are bounds-checked.
        double lo = bx0, hi = bx1 + 1;
        keep_between(su0, a, inv_a, -1.0, w, lo, hi);
        keep_between(sv0, c, inv_c, -1.0, h, lo, hi);
        if (!(lo < hi)) continue;
        const i64 first = std::max(left, floor_i64(lo - 0.5) + 1), last = std::min(right, floor_i64(hi - 0.5) + 1);
        if (first >= last) continue;
        const ImageRow r{row_of(t, y), round_i64((su0 + a * (double(first) + 0.5)) * kOne),
                         round_i64((sv0 + c * (double(first) + 0.5)) * kOne), dsu, dsv, first};

        // The pixels with all four taps inside, a hair inside the estimate, then
        // checked in fixed point: the walk is linear, so if both ends pass, all between do.
        double ilo = lo, ihi = hi;
        keep_between(su0, a, inv_a, kMargin, w - 1 - kMargin, ilo, ihi);
        keep_between(sv0, c, inv_c, kMargin, h - 1 - kMargin, ilo, ihi);
        i64 i0 = last, i1 = last;
        if (ilo < ihi) {
            i0 = std::clamp<i64>(floor_i64(ilo - 0.5) + 1, first, last);
            i1 = std::clamp<i64>(floor_i64(ihi - 0.5) + 1, i0, last);
        }
        const auto inside = [&](i64 x) {
            const i64 su = r.su + (x - first) * dsu, sv = r.sv + (x - first) * dsv;
            return su >= 0 && su <= in_u && sv >= 0 && sv <= in_v;
        };
        while (i0 < i1 && !inside(i0)) ++i0;
        while (i1 > i0 && !inside(i1 - 1)) --i1;
        if (i0 >= i1) i0 = i1 = last;

        walk<T>(r, rim_taps, first, i0, k);
        walk<T>(r, inside_taps, i0, i1, k);
        walk<T>(r, rim_taps, i1, last, k);
    }
}

// --- triangles ------------------------------------------------------------------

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

void premultiply(std::uint32_t* px, int w, int h, int stride) {
    if (!px || w <= 0 || h <= 0 || stride < w) return;
    for (int y = 0; y < h; ++y) {
        u32* row = px + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const u32 p = row[x], a = p >> 24;
            if (a == 255) continue;
            row[x] = gather(mul255_lanes(spread(p & 0x00FFFFFFu), a)) | (a << 24);
        }
    }
}

void fill(Target t, Rect clip, Rect area, Rgba c, bool blend) {
    const Box b = intersect(drawable(t, clip), area);
    if (b.empty()) return;
    const std::size_t n = static_cast<std::size_t>(b.x1 - b.x0);
    if (!blend || c.a == 255) {
        const u32 p = pack(c);
        for (int y = b.y0; y < b.y1; ++y) std::fill_n(row_of(t, y) + b.x0, n, p);
        return;
    }
    if (c.a == 0) return;
    const u64 s = u64{mul255(c.b, c.a)} | (u64{mul255(c.r, c.a)} << 16) | (u64{mul255(c.g, c.a)} << 32) |
                  (u64{c.a} << 48);
    const u32 keep = 255 - c.a;
    for (int y = b.y0; y < b.y1; ++y) {
        u32* row = row_of(t, y);
        for (int x = b.x0; x < b.x1; ++x) row[x] = gather(s + mul255_lanes(spread(row[x]), keep));
    }
}

void draw_image(Target t, Rect clip, const Image& img, const Affine& m, Rgba tint) {
    const Box box = drawable(t, clip);
    if (box.empty() || !usable(img) || tint.a == 0) return;
    const u32 ka = tint.a;
    const Tint k{mul255(tint.b, ka), mul255(tint.g, ka), mul255(tint.r, ka), ka};
    if (k.kr == 255 && k.kg == 255 && k.kb == 255 && ka == 255)
        draw_image_with<Tinting::none>(t, box, img, m, k);
    else if (k.kr == ka && k.kg == ka && k.kb == ka)
        draw_image_with<Tinting::grey>(t, box, img, m, k);
    else
        draw_image_with<Tinting::colour>(t, box, img, m, k);
}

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
