#include "platform/backend/raster/raster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/backend/raster/pixel_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sp::raster {

using namespace detail;

namespace {

// n pixels of p. The compiler keeps std::fill_n a loop of 4-byte stores at -O2;
// aligned 16-byte stores, four a step, clear a frame several times faster.
void fill_span(u32* p, std::size_t n, u32 v) {
#if defined(__SSE2__)
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(p) & 15) != 0) *p++ = v, --n;
    const __m128i q = _mm_set1_epi32(static_cast<int>(v));
    for (; n >= 16; n -= 16, p += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), q);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), q);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 8), q);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 12), q);
    }
    for (; n >= 4; n -= 4, p += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p), q);
#endif
    std::fill_n(p, n, v);
}

}  // namespace

void premultiply(std::uint32_t* px, int w, int h, int stride) {
    if (!px || w <= 0 || h <= 0 || stride < w) return;
    for (int y = 0; y < h; ++y) {
        u32* row = px + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const u32 p = row[x], a = p >> 24;
            if (a == 255) continue;
            if (a == 0) {  // most of a sprite's edge
                row[x] = 0;
                continue;
            }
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
        if (b.x0 == 0 && n == static_cast<std::size_t>(t.stride)) {  // whole rows: one span
            fill_span(row_of(t, b.y0), n * static_cast<std::size_t>(b.y1 - b.y0), p);
            return;
        }
        for (int y = b.y0; y < b.y1; ++y) fill_span(row_of(t, y) + b.x0, n, p);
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

void put_back(Target t, Rect clip, const Image& src) {
    if (!usable(src)) return;
    const Box b = intersect(drawable(t, clip), {0, 0, src.w, src.h});
    if (b.empty()) return;
    const std::size_t n = static_cast<std::size_t>(b.x1 - b.x0);
    for (int y = b.y0; y < b.y1; ++y)
        std::memcpy(row_of(t, y) + b.x0, src.px + static_cast<std::ptrdiff_t>(y) * src.stride + b.x0, n * 4);
}

}  // namespace sp::raster
