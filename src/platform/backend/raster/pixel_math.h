#pragma once
// The rasteriser's pixel arithmetic, shared by its fills, pictures and triangles.
// Internal: include only from the rasteriser's own files.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/backend/raster/raster.h"

namespace sp::raster::detail {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// The per-pixel helpers must fold into their loops; -O2 alone leaves some as calls.
#if defined(__GNUC__)
#define SP_HOT inline __attribute__((always_inline))
#define SP_OUT_OF_LINE __attribute__((noinline))
#else
#define SP_HOT inline
#define SP_OUT_OF_LINE
#endif

// A pixel spread over four 16-bit lanes (B, R, G, A from the bottom), so that one
// multiply scales every channel and sums of weighted pixels cannot carry across.
inline constexpr u64 kLanes = 0x00FF00FF00FF00FFull;
inline constexpr u64 kHalfLanes = 0x0080008000800080ull;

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

inline u32 pack(Rgba c) {
    return (u32{c.a} << 24) | (u32{c.r} << 16) | (u32{c.g} << 8) | u32{c.b};
}

// Inclusive-exclusive pixel bounds.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

inline Box intersect(Box b, Rect r) {
    if (r.w <= 0 || r.h <= 0) return {};
    const i64 x0 = std::max<i64>(b.x0, r.x), y0 = std::max<i64>(b.y0, r.y);
    const i64 x1 = std::min<i64>(b.x1, i64{r.x} + r.w), y1 = std::min<i64>(b.y1, i64{r.y} + r.h);
    if (x0 >= x1 || y0 >= y1) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

inline Box drawable(const Target& t, Rect clip) {
    if (!t.px || t.w <= 0 || t.h <= 0 || t.stride < t.w) return {};
    return intersect({0, 0, t.w, t.h}, clip);
}

inline bool usable(const Image& img) { return img.px && img.w > 0 && img.h > 0 && img.stride >= img.w; }

inline u32* row_of(const Target& t, int y) { return t.px + static_cast<std::ptrdiff_t>(y) * t.stride; }

inline i64 floor_div(i64 a, i64 b) {  // b > 0
    const i64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline i64 ceil_div(i64 a, i64 b) { return -floor_div(-a, b); }  // b > 0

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

inline constexpr int kFrac = 16;  // sample positions walk in 16.16 fixed point
inline constexpr i64 kOne = i64{1} << kFrac;

SP_HOT u32 fraction(i64 s) { return static_cast<u32>(s >> (kFrac - 8)) & 255; }  // 8-bit weight

SP_HOT u64 lerp_lanes(u64 a, u64 b, u32 f) { return ((a * (256 - f) + b * f + kHalfLanes) >> 8) & kLanes; }

// Down, then across, rounding after each; exact where the fractions are 0. The SSE2
// walks do the same arithmetic, so every path gives the same pixels.
SP_HOT u64 bilinear(u32 p00, u32 p10, u32 p01, u32 p11, u32 fx, u32 fy) {
    return lerp_lanes(lerp_lanes(spread(p00), spread(p01), fy), lerp_lanes(spread(p10), spread(p11), fy), fx);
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
        const auto lane = [e](int shift, u32 f) { return u64{mul255(static_cast<u32>(e >> shift) & 255, f)} << shift; };
        return lane(0, k.kb) | lane(16, k.kr) | lane(32, k.kg) | lane(48, k.ka);
    }
}

}  // namespace sp::raster::detail
