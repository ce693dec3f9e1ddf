#include "platform/backend/raster/raster.h"

#include <algorithm>
#include <cstddef>

#include "platform/backend/raster/pixel_math.h"

namespace sp::raster {

using namespace detail;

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

}  // namespace sp::raster
