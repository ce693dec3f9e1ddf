#include "platform/backend/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/backend/raster/pixel_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SP_RASTER_SSE2 1
#endif

namespace sp::raster {
namespace {

using namespace detail;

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

// Narrows [x0, x1) from both ends to where ok holds (it holds on one run: walks are linear).
template <class Ok>
void trim(i64& x0, i64& x1, const Ok& ok) {
    while (x0 < x1 && !ok(x0)) ++x0;
    while (x1 > x0 && !ok(x1 - 1)) --x1;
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
            trim(r.first, r.last, ok);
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

    // Where row y's samples start (at X = 0), and the pixels the picture may cover.
    struct Row {
        double su0, sv0, lo, hi;
        i64 first, last, su, sv;
    };
    const auto row_at = [&](int y, Row& r) {
        const double cy = y + 0.5 - oy;
        r.su0 = b * cy - a * ox - 0.5;
        r.sv0 = d * cy - c * ox - 0.5;
        r.lo = bx0, r.hi = bx1 + 1;
        estimate(r.su0, a, inv_a, -1.0, w, r.lo, r.hi);
        estimate(r.sv0, c, inv_c, -1.0, h, r.lo, r.hi);
        if (!(r.lo < r.hi) || !pixels(r.lo, r.hi, r.first, r.last)) return false;
        r.su = position(r.su0, a, dsu, r.first);
        r.sv = position(r.sv0, c, dsv, r.first);
        return true;
    };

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
        const InsideTaps taps{p0 + padded_w + 1, static_cast<std::ptrdiff_t>(padded_w)};
        for (int y = top; y < bottom; ++y) {
            Row r;
            if (!row_at(y, r)) continue;
            // Reads are unchecked, so the ends are made exact; the walk is linear, so
            // every pixel between them is in range too.
            const auto ok = [&](i64 x) {
                const i64 u = r.su + (x - r.first) * dsu, v = r.sv + (x - r.first) * dsv;
                return u >= span_lo && u <= span_u && v >= span_lo && v <= span_v;
            };
            i64 x0 = r.first, x1 = r.last;
            trim(x0, x1, ok);
            if (x0 < x1)
                walk_span<T>(row_of(t, y), taps, x0, x1, r.su + (x0 - r.first) * dsu, r.sv + (x0 - r.first) * dsv,
                             dsu, dsv, lanes);
        }
        return;
    }

    const InsideTaps inside_taps{img.px, img.stride};
    const RimTaps rim_taps{img.px, img.stride, img.w, img.h};
    // Fixed-point bounds of the interior: the sample's top-left tap at most (w - 2, h - 2).
    const i64 in_u = (i64{img.w} - 1) * kOne - 1, in_v = (i64{img.h} - 1) * kOne - 1;
    constexpr double kMargin = 1e-3;  // texels; far more than the estimate can be off

    for (int y = top; y < bottom; ++y) {
        // The rim's taps are bounds-checked, so its ends need no more than the estimate.
        Row r;
        if (!row_at(y, r)) continue;
        const i64 first = r.first, last = r.last, su = r.su, sv = r.sv;
        const auto u_at = [&](i64 x) { return su + (x - first) * dsu; };
        const auto v_at = [&](i64 x) { return sv + (x - first) * dsv; };

        // The interior's are not: found a hair inside the estimate, then checked in
        // fixed point. The walk is linear, so if both ends pass, all between do.
        double ilo = r.lo, ihi = r.hi;
        estimate(r.su0, a, inv_a, kMargin, w - 1 - kMargin, ilo, ihi);
        estimate(r.sv0, c, inv_c, kMargin, h - 1 - kMargin, ilo, ihi);
        i64 i0 = last, i1 = last, e0, e1;
        if (ilo < ihi && pixels(ilo, ihi, e0, e1)) {
            const auto inside = [&](i64 x) {
                const i64 u = u_at(x), v = v_at(x);
                return u >= 0 && u <= in_u && v >= 0 && v <= in_v;
            };
            e0 = std::clamp(e0, first, last), e1 = std::clamp(e1, e0, last);
            trim(e0, e1, inside);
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

// Pixels [0, n) of a row of a premultiplied picture, blended over dst.
template <Tinting T>
void blend_row(u32* dst, const u32* src, i64 n, const Lanes& c) {
    i64 i = 0;
#if SP_RASTER_SSE2
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (clear(s, c)) continue;
        auto* d = reinterpret_cast<__m128i*>(dst + i);
        if constexpr (T == Tinting::none) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque)) == 0xFFFF) {
                _mm_storeu_si128(d, s);
                continue;
            }
        }
        const __m128i d8 = _mm_loadu_si128(d);
        const __m128i lo = finish<T>(_mm_unpacklo_epi8(s, c.zero), d8, c);
        const __m128i hi = finish<T>(_mm_unpackhi_epi8(s, c.zero), _mm_srli_si128(d8, 8), c);
        _mm_storeu_si128(d, _mm_unpacklo_epi64(lo, hi));
    }
#endif
    for (; i < n; ++i) put<T>(dst[i], spread(src[i]), c.k);
}

template <Tinting T>
void blend_with(const Target& t, const Box& box, const Image& src, i64 x, i64 y, const Tint& k) {
    const Lanes lanes{k};
    const i64 x0 = std::max<i64>(box.x0, x), x1 = std::min<i64>(box.x1, x + src.w);
    const i64 y0 = std::max<i64>(box.y0, y), y1 = std::min<i64>(box.y1, y + src.h);
    if (x0 >= x1 || y0 >= y1) return;
    for (i64 row = y0; row < y1; ++row)
        blend_row<T>(row_of(t, static_cast<int>(row)) + x0, src.px + (row - y) * src.stride + (x0 - x), x1 - x0,
                     lanes);
}

// How a tint scales samples, and which walk suits it.
template <class Draw>
void with_tint(Rgba tint, const Draw& draw) {
    const u32 ka = tint.a;
    const Tint k{mul255(tint.b, ka), mul255(tint.g, ka), mul255(tint.r, ka), ka};
    if (k.kr == 255 && k.kg == 255 && k.kb == 255 && ka == 255)
        draw(std::integral_constant<Tinting, Tinting::none>{}, k);
    else if (k.kr == ka && k.kg == ka && k.kb == ka)
        draw(std::integral_constant<Tinting, Tinting::grey>{}, k);
    else
        draw(std::integral_constant<Tinting, Tinting::colour>{}, k);
}

}  // namespace

void blend(Target t, Rect clip, const Image& src, int x, int y, Rgba tint) {
    const Box box = drawable(t, clip);
    if (box.empty() || !usable(src) || tint.a == 0) return;
    with_tint(tint, [&](auto T, const Tint& k) { blend_with<decltype(T)::value>(t, box, src, x, y, k); });
}

bool Resampled::draw(Target t, Rect clip, std::uint64_t key, const Image& img, const Affine& m, Rgba tint) {
    if (m.uy != 0 || m.vx != 0 || !(m.ux > 0) || !(m.vy > 0) || !usable(img)) return false;
    constexpr double kFar = 1 << 28;
    if (!(std::fabs(m.ox) < kFar && std::fabs(m.oy) < kFar && m.ux < kFar && m.vy < kFar)) return false;
    // Where draw_image's pixels lie from an origin on a whole pixel, or up to a pixel
    // past one.
    const double ux = m.ux, vy = m.vy;
    const double fx0 = std::floor(-0.5 * ux), fy0 = std::floor(-0.5 * vy);
    const double wide = std::ceil((img.w + 0.5) * ux) - fx0, high = std::ceil((img.h + 0.5) * vy) - fy0;
    // As fine a grid as lets all of a picture's copies fill at most half the budget: a
    // drag lands on every step of it in turn.
    int steps = steps_;
    while (steps > 1 && double(steps) * steps * (wide + 1) * (high + 1) * sizeof(u32) > double(budget_) / 2) steps /= 2;
    const double past = steps > 1 ? 1 : 0;
    const double texels = (wide + past) * (high + past);
    if (!(texels * sizeof(u32) <= double(budget_))) return false;
    const std::size_t need = static_cast<std::size_t>(texels) * sizeof(u32);
    // The place on the grid: whole pixels and steps past them.
    const double gx = std::floor(double(m.ox) * steps + 0.5), gy = std::floor(double(m.oy) * steps + 0.5);
    const double px = std::floor(gx / steps), py = std::floor(gy / steps);
    const int phase_x = static_cast<int>(gx - px * steps), phase_y = static_cast<int>(gy - py * steps);

    // The copies of a picture at its other steps stay while it is drawn at one.
    Entry* e = nullptr;
    for (Entry& c : entries_)
        if (c.key == key && c.src_w == img.w && c.src_h == img.h && c.ux == m.ux && c.vy == m.vy) {
            c.used = frame_;
            if (c.phase_x == phase_x && c.phase_y == phase_y) e = &c;
        }
    if (!e) {
        while (bytes_ + need > budget_ && !entries_.empty()) {
            auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                           [](const Entry& a, const Entry& b) { return a.used < b.used; });
            bytes_ -= oldest->px.size() * sizeof(u32);
            entries_.erase(oldest);
        }
        Entry n{key, img.w, img.h, m.ux, m.vy, static_cast<int>(fx0), static_cast<int>(fy0), phase_x, phase_y, {},
                static_cast<int>(wide + past), static_cast<int>(high + past), frame_};
        n.px.assign(static_cast<std::size_t>(texels), 0u);
        Affine at = m;
        at.ox = static_cast<float>(-fx0 + double(phase_x) / steps);
        at.oy = static_cast<float>(-fy0 + double(phase_y) / steps);
        draw_image({n.px.data(), n.w, n.h, n.w}, {0, 0, n.w, n.h}, img, at, {});
        bytes_ += need;
        ++made_;
        entries_.push_back(std::move(n));
        e = &entries_.back();
    }
    e->used = frame_;
    const double x = px + e->x0, y = py + e->y0;
    blend(t, clip, {e->px.data(), e->w, e->h, e->w}, static_cast<int>(x), static_cast<int>(y), tint);
    return true;
}

void Resampled::next_frame() {
    ++frame_;
    constexpr std::uint64_t kKeptFor = 3;  // frames a copy outlives its last draw
    std::erase_if(entries_, [&](const Entry& e) {
        if (e.used + kKeptFor >= frame_) return false;
        bytes_ -= e.px.size() * sizeof(u32);
        return true;
    });
}

void draw_image(Target t, Rect clip, const Image& img, const Affine& m, Rgba tint) {
    const Box box = drawable(t, clip);
    if (box.empty() || !usable(img) || tint.a == 0) return;
    with_tint(tint, [&](auto T, const Tint& k) { draw_image_with<decltype(T)::value>(t, box, img, m, k); });
}

}  // namespace sp::raster
