#include "platform/backend/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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
#define SP_OUT_OF_LINE __attribute__((noinline))
#else
#define SP_HOT inline
#define SP_OUT_OF_LINE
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

template <Tinting T>
SP_HOT void put(u32& d, u64 sample, const Tint& k) {
    if (sample != 0) d = over(tinted<T>(sample, k), d);
}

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

// An upright picture's row: its two texel rows blended once, with a transparent texel
// each side (row[0] and row[w + 1]), so each pixel only lerps across.
struct UprightRow {
    u32* dst;
    i64 first, last;
    i64 su, dsu;
    const u32* row;  // row[1 + i] is texel i
};

// Pixels [x0, x1) of a row, sampling from su, sv at x0.
template <Tinting T, class Fetch>
void walk_span_scalar(u32* dst, const Fetch& f, i64 x0, i64 x1, i64 su, i64 sv, i64 dsu, i64 dsv, const Tint& k) {
    for (i64 x = x0; x < x1; ++x, su += dsu, sv += dsv) {
        const Taps p = f.get(su, sv);
        if ((p.p00 | p.p10 | p.p01 | p.p11) == 0) continue;  // pictures are often mostly clear
        put<T>(dst[x], bilinear(p.p00, p.p10, p.p01, p.p11, fraction(su), fraction(sv)), k);
    }
}

template <Tinting T>
void walk_upright_scalar(const UprightRow& r, i64 from, const Tint& k) {
    i64 su = r.su + (from - r.first) * r.dsu;
    for (i64 x = from; x < r.last; ++x, su += r.dsu) {
        const u32* p = r.row + 1 + (su >> kFrac);
        if ((p[0] | p[1]) == 0) continue;
        put<T>(r.dst[x], lerp_lanes(spread(p[0]), spread(p[1]), fraction(su)), k);
    }
}

void blend_rows_scalar(u32* out, const u32* r0, const u32* r1, i64 from, i64 to, u32 fy) {
    for (i64 i = from; i < to; ++i)
        out[i] = gather(lerp_lanes(spread(r0 ? r0[i] : 0), spread(r1 ? r1[i] : 0), fy));
}

#if SP_RASTER_SSE2
// Two pixels at a time, each channel in a 16-bit lane: B, G, R, A of the first pixel,
// then of the second.
struct Lanes {
    Tint k;
    __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255), tint;
    explicit Lanes(const Tint& k_) : k(k_) {
        const auto s = [](u32 v) { return static_cast<short>(v); };
        tint = _mm_set_epi16(s(k.ka), s(k.kr), s(k.kg), s(k.kb), s(k.ka), s(k.kr), s(k.kg), s(k.kb));
    }
};

// (t + (t >> 8)) >> 8 is (t * 257) >> 16 for t below 65536.
SP_HOT __m128i mul255_sse(__m128i x, __m128i k) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, k), _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
// a * (256 - f) + b * f as a * 256 + (b - a) * f: the product wraps, the sum does not.
SP_HOT __m128i lerp_sse(__m128i a, __m128i b, __m128i f, const Lanes& c) {
    const __m128i t = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), f));
    return _mm_srli_epi16(_mm_add_epi16(t, c.c128), 8);
}
SP_HOT __m128i load2(const u32* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
SP_HOT bool clear(__m128i v, const Lanes& c) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, c.zero)) == 0xFFFF;
}
// The fraction of a 16.16 position over four lanes each for two pixels: only the low
// 16 bits matter, and those survive wrapping.
SP_HOT __m128i fraction_lanes(i64 a, i64 b) {
    const auto s = [](i64 v) { return static_cast<short>(static_cast<std::uint16_t>(v)); };
    return _mm_set_epi16(s(b), s(b), s(b), s(b), s(a), s(a), s(a), s(a));
}

// Tinted and blended over the two target pixels in the low half of d8; the result is
// in the low half too.
template <Tinting T>
SP_HOT __m128i finish(__m128i s, __m128i d8, const Lanes& c) {
    if constexpr (T != Tinting::none) s = mul255_sse(s, c.tint);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i d = _mm_unpacklo_epi8(d8, c.zero);
    return _mm_packus_epi16(_mm_add_epi16(s, mul255_sse(d, _mm_sub_epi16(c.c255, a))), c.zero);
}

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

// Bilinear from two samples' taps, then tinted and blended over d8.
template <Tinting T>
SP_HOT __m128i sample_pair(__m128i top, __m128i bot, __m128i fx, __m128i fy, __m128i d8, const Lanes& c) {
    const __m128i left = lerp_sse(_mm_unpacklo_epi8(top, c.zero), _mm_unpacklo_epi8(bot, c.zero), fy, c);
    const __m128i right = lerp_sse(_mm_unpackhi_epi8(top, c.zero), _mm_unpackhi_epi8(bot, c.zero), fy, c);
    return finish<T>(lerp_sse(left, right, fx, c), d8, c);
}

// Pixels [x0, x1) of a row, sampling from su, sv at x0. Kept out of line: inlined into
// the row loop, it runs short of registers.
template <Tinting T, class Fetch>
SP_OUT_OF_LINE void walk_span(u32* dst, const Fetch& fetch, i64 x0, i64 x1, i64 su, i64 sv, i64 dsu, i64 dsv,
                            const Lanes& lanes) {
    // Copies: the vector stores may alias anything, and would make every use reload.
    const Fetch f = fetch;
    const Lanes c = lanes;
    __m128i fu = fraction_lanes(su, su + dsu), fv = fraction_lanes(sv, sv + dsv);
    const __m128i step_u = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(2 * dsu)));
    const __m128i step_v = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(2 * dsv)));
    i64 x = x0;
    for (; x + 1 < x1; x += 2) {
        __m128i top, bot;
        pair_taps(f, su, sv, dsu, dsv, top, bot);
        const __m128i fx = _mm_srli_epi16(fu, 8), fy = _mm_srli_epi16(fv, 8);
        su += 2 * dsu, sv += 2 * dsv;
        fu = _mm_add_epi16(fu, step_u), fv = _mm_add_epi16(fv, step_v);
        u32* d = dst + x;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), sample_pair<T>(top, bot, fx, fy, load2(d), c));
    }
    if (x < x1) {  // the odd one out, paired with itself
        __m128i top, bot;
        pair_taps(f, su, sv, 0, 0, top, bot);
        const __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst[x]));
        dst[x] = static_cast<u32>(
            _mm_cvtsi128_si32(sample_pair<T>(top, bot, _mm_srli_epi16(fu, 8), _mm_srli_epi16(fv, 8), d, c)));
    }
}

template <Tinting T>
void walk_upright(const UprightRow& r, const Lanes& c) {
    const i64 dsu = r.dsu;
    i64 su = r.su;
    __m128i fu = fraction_lanes(su, su + dsu);
    const __m128i step_u = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(2 * dsu)));
    const u32* row = r.row + 1;
    i64 x = r.first;
    for (; x + 1 < r.last; x += 2) {
        const __m128i taps = _mm_unpacklo_epi32(load2(row + (su >> kFrac)), load2(row + ((su + dsu) >> kFrac)));
        const __m128i fx = _mm_srli_epi16(fu, 8);
        su += 2 * dsu;
        fu = _mm_add_epi16(fu, step_u);
        if (clear(taps, c)) continue;
        const __m128i s = lerp_sse(_mm_unpacklo_epi8(taps, c.zero), _mm_unpackhi_epi8(taps, c.zero), fx, c);
        u32* d = r.dst + x;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), finish<T>(s, load2(d), c));
    }
    if (x < r.last) walk_upright_scalar<T>(r, x, c.k);
}

// out[i] = texel rows r0 and r1 (null: transparent) blended by fy, for i in [from, to).
void blend_rows(u32* out, const u32* r0, const u32* r1, i64 from, i64 to, u32 fy, const Lanes& c) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(fy));
    i64 i = from;
    for (; i + 4 <= to; i += 4) {
        const __m128i a = r0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i)) : c.zero;
        const __m128i b = r1 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i)) : c.zero;
        const __m128i lo = lerp_sse(_mm_unpacklo_epi8(a, c.zero), _mm_unpacklo_epi8(b, c.zero), f, c);
        const __m128i hi = lerp_sse(_mm_unpackhi_epi8(a, c.zero), _mm_unpackhi_epi8(b, c.zero), f, c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    blend_rows_scalar(out, r0, r1, i, to, fy);
}
#else
struct Lanes {
    Tint k;
};
template <Tinting T, class Fetch>
void walk_span(u32* dst, const Fetch& f, i64 x0, i64 x1, i64 su, i64 sv, i64 dsu, i64 dsv, const Lanes& c) {
    walk_span_scalar<T>(dst, f, x0, x1, su, sv, dsu, dsv, c.k);
}
template <Tinting T>
void walk_upright(const UprightRow& r, const Lanes& c) {
    walk_upright_scalar<T>(r, r.first, c.k);
}
void blend_rows(u32* out, const u32* r0, const u32* r1, i64 from, i64 to, u32 fy, const Lanes&) {
    blend_rows_scalar(out, r0, r1, from, to, fy);
}
#endif

constexpr i64 kMaxUprightWidth = 2048;  // wider upright pictures take the general walk
constexpr i64 kMaxPadded = 130 * 130;   // texels in a padded copy

// Room for a padded copy, kept between draws: it grows once, to at most kMaxPadded.
u32* scratch(std::size_t n) {
    thread_local std::vector<u32> buffer;
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

template <Tinting T>
void draw_image_with(const Target& t, const Box& box, const Image& img, const Affine& m, const Tint& k) {
    const Lanes lanes{k};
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
    const int top = static_cast<int>(by0), bottom = static_cast<int>(by1);

    const i64 dsu = round_i64(a * kOne), dsv = round_i64(c * kOne);
    // Any tap inside: -1 < s < w in texels.
    const i64 span_lo = -kOne + 1, span_u = i64{img.w} * kOne - 1, span_v = i64{img.h} * kOne - 1;
    // Along a row the sample position s (u - 0.5 or v - 0.5) at pixel centre X = x + 0.5
    // is s0 + slope * X. Where it lies in a range is estimated in floating point (an
    // error costs a faint pixel at most), as an interval of X and then of pixels:
    const auto estimate = keep_between;
    const auto pixels = [&](double lo, double hi, i64& first, i64& last) {
        first = std::max(left, floor_i64(lo - 0.5) + 1);
        last = std::min(right, floor_i64(hi - 0.5) + 1);
        return first < last;
    };
    // The fixed-point position at pixel x, stepped from where the picture starts rather
    // than from where the clip does: a part redrawn under a clip matches the whole.
    const double anchor = std::clamp(std::floor(min_x), -2147483648.0, 2147483647.0);
    const auto position = [anchor](double s0, double slope, i64 step, i64 x) {
        const double at_anchor = (s0 + slope * (anchor + 0.5)) * kOne;
        if (std::fabs(at_anchor) < 0x1p52) return round_i64(at_anchor) + (x - static_cast<i64>(anchor)) * step;
        return round_i64((s0 + slope * (double(x) + 0.5)) * kOne);
    };

    if (b == 0 && c == 0 && img.w <= kMaxUprightWidth) {
        u32 row[kMaxUprightWidth + 2];
        row[0] = 0;
        row[img.w + 1] = 0;
        for (int y = top; y < bottom; ++y) {
            const double su0 = -a * ox - 0.5;
            const i64 sv = round_i64((d * (y + 0.5 - oy) - 0.5) * kOne);
            if (sv < span_lo || sv > span_v) continue;
            double lo = bx0, hi = bx1 + 1;
            estimate(su0, a, inv_a, -1.0, w, lo, hi);
            i64 first, last;
            if (!(lo < hi) || !pixels(lo, hi, first, last)) continue;
            UprightRow r{row_of(t, y), first, last, position(su0, a, dsu, first), dsu, row};
            // Row reads are unchecked, so the ends are made exact; the walk is linear,
            // so every pixel between them is in range too.
            const auto ok = [&](i64 x) {
                const i64 su = r.su + (x - first) * dsu;
                return su >= span_lo && su <= span_u;
            };
            while (r.first < r.last && !ok(r.first)) ++r.first;
            while (r.last > r.first && !ok(r.last - 1)) --r.last;
            if (r.first >= r.last) continue;
            r.su += (r.first - first) * dsu;

            const i64 ia = r.su >> kFrac, ib = (r.su + (r.last - 1 - r.first) * dsu) >> kFrac;
            const i64 from = std::max<i64>(0, std::min(ia, ib)), to = std::min<i64>(img.w, std::max(ia, ib) + 2);
            const i64 iy = sv >> kFrac;
            const u32* r0 = iy >= 0 ? img.px + iy * img.stride : nullptr;
            const u32* r1 = iy + 1 < img.h ? img.px + (iy + 1) * img.stride : nullptr;
            blend_rows(row + 1, r0, r1, from, to, fraction(sv), lanes);
            walk_upright<T>(r, lanes);
        }
        return;
    }

    // A small picture is copied with a transparent texel all round, when that costs less
    // than drawing it: then no tap needs a bounds test.
    const i64 padded_w = i64{img.w} + 2, padded_size = padded_w * (i64{img.h} + 2);
    const double drawn = std::min(std::fabs(det) * w * h, (bx1 - bx0) * (by1 - by0));
    if (padded_size <= kMaxPadded && double(padded_size) <= 2 * drawn) {
        u32* const p0 = scratch(static_cast<std::size_t>(padded_size));
        std::fill_n(p0, padded_w, 0u);
        for (int y = 0; y < img.h; ++y) {
            u32* row = p0 + (y + 1) * padded_w;
            row[0] = row[padded_w - 1] = 0;
            std::copy_n(img.px + static_cast<std::ptrdiff_t>(y) * img.stride, img.w, row + 1);
        }
        std::fill_n(p0 + (i64{img.h} + 1) * padded_w, padded_w, 0u);
        const InsideTaps taps{p0 + padded_w + 1, padded_w};
        for (int y = top; y < bottom; ++y) {
            const double cy = y + 0.5 - oy;
            const double su0 = b * cy - a * ox - 0.5, sv0 = d * cy - c * ox - 0.5;
            double lo = bx0, hi = bx1 + 1;
            estimate(su0, a, inv_a, -1.0, w, lo, hi);
            estimate(sv0, c, inv_c, -1.0, h, lo, hi);
            i64 first, last;
            if (!(lo < hi) || !pixels(lo, hi, first, last)) continue;
            const i64 su = position(su0, a, dsu, first), sv = position(sv0, c, dsv, first);
            // Reads are unchecked, so the ends are made exact; the walk is linear, so
            // every pixel between them is in range too.
            const auto ok = [&](i64 x) {
                const i64 u = su + (x - first) * dsu, v = sv + (x - first) * dsv;
                return u >= span_lo && u <= span_u && v >= span_lo && v <= span_v;
            };
            i64 x0 = first, x1 = last;
            while (x0 < x1 && !ok(x0)) ++x0;
            while (x1 > x0 && !ok(x1 - 1)) --x1;
            if (x0 < x1)
                walk_span<T>(row_of(t, y), taps, x0, x1, su + (x0 - first) * dsu, sv + (x0 - first) * dsv, dsu, dsv,
                             lanes);
        }
        return;
    }

    const InsideTaps inside_taps{img.px, img.stride};
    const RimTaps rim_taps{img.px, img.stride, img.w, img.h};
    // Fixed-point bounds of the interior: the sample's top-left tap at most (w - 2, h - 2).
    const i64 in_u = (i64{img.w} - 1) * kOne - 1, in_v = (i64{img.h} - 1) * kOne - 1;
    constexpr double kMargin = 1e-3;  // texels; far more than the estimate can be off

    for (int y = top; y < bottom; ++y) {
        const double cy = y + 0.5 - oy;
        const double su0 = b * cy - a * ox - 0.5, sv0 = d * cy - c * ox - 0.5;
        // The rim's taps are bounds-checked, so its ends need no more than the estimate.
        double lo = bx0, hi = bx1 + 1;
        estimate(su0, a, inv_a, -1.0, w, lo, hi);
        estimate(sv0, c, inv_c, -1.0, h, lo, hi);
        i64 first, last;
        if (!(lo < hi) || !pixels(lo, hi, first, last)) continue;
        const i64 su = position(su0, a, dsu, first), sv = position(sv0, c, dsv, first);
        const auto u_at = [&](i64 x) { return su + (x - first) * dsu; };
        const auto v_at = [&](i64 x) { return sv + (x - first) * dsv; };

        // The interior's are not: found a hair inside the estimate, then checked in
        // fixed point. The walk is linear, so if both ends pass, all between do.
        double ilo = lo, ihi = hi;
        estimate(su0, a, inv_a, kMargin, w - 1 - kMargin, ilo, ihi);
        estimate(sv0, c, inv_c, kMargin, h - 1 - kMargin, ilo, ihi);
        i64 i0 = last, i1 = last, e0, e1;
        if (ilo < ihi && pixels(ilo, ihi, e0, e1)) {
            const auto inside = [&](i64 x) {
                const i64 u = u_at(x), v = v_at(x);
                return u >= 0 && u <= in_u && v >= 0 && v <= in_v;
            };
            e0 = std::clamp(e0, first, last), e1 = std::clamp(e1, e0, last);
            while (e0 < e1 && !inside(e0)) ++e0;
            while (e1 > e0 && !inside(e1 - 1)) --e1;
            if (e0 < e1) i0 = e0, i1 = e1;
        }
        u32* const dst = row_of(t, y);
        walk_span<T>(dst, rim_taps, first, i0, su, sv, dsu, dsv, lanes);
        if (i0 < i1) {
            walk_span<T>(dst, inside_taps, i0, i1, u_at(i0), v_at(i0), dsu, dsv, lanes);
            walk_span<T>(dst, rim_taps, i1, last, u_at(i1), v_at(i1), dsu, dsv, lanes);
        }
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
