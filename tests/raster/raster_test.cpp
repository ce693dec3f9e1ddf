// The software rasteriser: exact blending, where pictures and triangles land, and
// that hostile input never writes outside the target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/raster/raster.h"

namespace sp::raster {
namespace {

using u32 = std::uint32_t;

constexpr u32 kCanary = 0xDEADBEEFu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A target inside a border of canaries (also between rows, as the stride is wider).
struct Canvas {
    static constexpr int kBorder = 6;
    int w, h, stride;
    std::vector<u32> mem;

    Canvas(int w_, int h_, u32 background) : w(w_), h(h_), stride(w_ + 2 * kBorder) {
        mem.assign(static_cast<std::size_t>(stride) * (h + 2 * kBorder), kCanary);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = background;
    }
    u32& at(int x, int y) { return mem[static_cast<std::size_t>(y + kBorder) * stride + x + kBorder]; }
    Target target() { return {&at(0, 0), w, h, stride}; }
    Rect all() const { return {0, 0, w, h}; }

    bool canaries_intact() const {
        for (int y = 0; y < h + 2 * kBorder; ++y)
            for (int x = 0; x < stride; ++x) {
                const bool inside = y >= kBorder && y < h + kBorder && x >= kBorder && x < w + kBorder;
                if (!inside && mem[static_cast<std::size_t>(y) * stride + x] != kCanary) return false;
            }
        return true;
    }
    // Visits every pixel; returns the first complaint and how many there were.
    std::string check(const std::function<std::string(int, int, u32)>& complaint) {
        std::string first;
        int count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::string c = complaint(x, y, at(x, y));
                if (c.empty()) continue;
                if (count++ == 0) first = "(" + std::to_string(x) + "," + std::to_string(y) + "): " + c;
            }
        return count ? std::to_string(count) + " bad pixels, first " + first : "";
    }
};

std::string hex(u32 p) {
    std::ostringstream s;
    s << std::hex << "0x" << p;
    return s.str();
}

int channel(u32 p, int shift) { return static_cast<int>((p >> shift) & 255); }
int alpha(u32 p) { return channel(p, 24); }

// Reference arithmetic in floating point, independent of the integer tricks.
int ref_mul(int a, int b) { return static_cast<int>(std::lround(a * b / 255.0)); }
u32 argb(int a, int r, int g, int b) {
    return (u32(a) << 24) | (u32(r) << 16) | (u32(g) << 8) | u32(b);
}
u32 ref_over(u32 src_premul, u32 dst) {
    const int keep = 255 - alpha(src_premul);
    int out[4];
    for (int i = 0; i < 4; ++i) out[i] = channel(src_premul, 8 * i) + ref_mul(channel(dst, 8 * i), keep);
    return argb(out[3], out[2], out[1], out[0]);
}
u32 ref_premul(Rgba c) {
    return argb(c.a, ref_mul(c.r, c.a), ref_mul(c.g, c.a), ref_mul(c.b, c.a));
}
bool near(u32 got, u32 want, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(channel(got, 8 * i) - channel(want, 8 * i)) > tolerance) return false;
    return true;
}

// ---------------------------------------------------------------------------------

TEST(Premultiply, EveryColourAndAlphaRoundsExactly) {
    // Pixel (c, a) holds red c, green 255 - c, blue c / 2 at alpha a; the stride has padding.
    const int w = 256, h = 256, stride = w + 3;
    std::vector<u32> px(static_cast<std::size_t>(stride) * h, kCanary);
    for (int a = 0; a < h; ++a)
        for (int c = 0; c < w; ++c) px[static_cast<std::size_t>(a) * stride + c] = argb(a, c, 255 - c, c / 2);
    premultiply(px.data(), w, h, stride);
    int bad = 0;
    for (int a = 0; a < h; ++a) {
        for (int c = 0; c < w; ++c) {
            const u32 want = argb(a, ref_mul(c, a), ref_mul(255 - c, a), ref_mul(c / 2, a));
            bad += px[static_cast<std::size_t>(a) * stride + c] != want;
        }
        for (int x = w; x < stride; ++x) bad += px[static_cast<std::size_t>(a) * stride + x] != kCanary;
    }
    EXPECT_EQ(bad, 0);
}

TEST(Fill, BlendsOrReplacesExactlyAndOnlyInsideClipAndArea) {
    const u32 dst = argb(200, 10, 120, 250);
    struct Case {
        const char* what;
        Rgba c;
        bool blend;
        Rect clip, area;
        u32 want;  // inside the clipped area
        Rect hit;  // where it lands
    };
    const Rgba half{200, 100, 50, 128};
    const Case cases[] = {
        {"replace keeps straight colour and alpha", half, false, {0, 0, 20, 12}, {2, 3, 5, 4}, argb(128, 200, 100, 50),
         {2, 3, 5, 4}},
        {"blend semi-transparent", half, true, {0, 0, 20, 12}, {2, 3, 5, 4}, ref_over(ref_premul(half), dst),
         {2, 3, 5, 4}},
        {"blend opaque replaces", {1, 2, 3, 255}, true, {0, 0, 20, 12}, {0, 0, 20, 12}, argb(255, 1, 2, 3),
         {0, 0, 20, 12}},
        {"blend alpha 0 changes nothing", {255, 255, 255, 0}, true, {0, 0, 20, 12}, {0, 0, 20, 12}, dst, {}},
        {"area beyond the target", half, true, {-50, -50, 500, 500}, {-3, 9, 100, 100},
         ref_over(ref_premul(half), dst), {0, 9, 20, 3}},
        {"clip narrows the area", half, false, {4, 5, 3, 2}, {0, 0, 20, 12}, argb(128, 200, 100, 50), {4, 5, 3, 2}},
        {"negative clip", half, false, {4, 5, -3, 2}, {0, 0, 20, 12}, 0, {}},
        {"empty area", half, false, {0, 0, 20, 12}, {4, 5, 0, 7}, 0, {}},
        {"huge clip and area", half, false, {-1000, -1000, 2147483647, 2147483647}, {1, 1, 2147483647, 2147483647},
         argb(128, 200, 100, 50), {1, 1, 19, 11}},
        {"clip whose far side overflows", half, false, {2147483000, 0, 2147483647, 10}, {0, 0, 20, 12}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas cv(20, 12, dst);
        fill(cv.target(), c.clip, c.area, c.c, c.blend);
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) {
            const bool in = x >= c.hit.x && x < c.hit.x + c.hit.w && y >= c.hit.y && y < c.hit.y + c.hit.h;
            const u32 want = in ? c.want : dst;
            return got == want ? "" : hex(got) + " want " + hex(want);
        }),
                  "");
        EXPECT_TRUE(cv.canaries_intact());
    }
}

// Wide stores: every start and length of a span, and whole rows of a frame with no
// gap between rows (filled as one run) stop exactly at the area's edges.
TEST(Fill, OpaqueSpansOfAnyStartAndLengthAndWholeRows) {
    const u32 dst = argb(255, 1, 2, 3);
    const Rgba c{9, 8, 7, 255};
    for (int x0 = 0; x0 < 6; ++x0)
        for (int n = 0; n <= 40; ++n) {
            Canvas cv(48, 3, dst);
            fill(cv.target(), cv.all(), {x0, 1, n, 1}, c, false);
            EXPECT_EQ(cv.check([&](int x, int y, u32 got) {
                const u32 want = y == 1 && x >= x0 && x < x0 + n ? argb(255, 9, 8, 7) : dst;
                return got == want ? "" : hex(got) + " want " + hex(want);
            }),
                      "")
                << "start " << x0 << ", length " << n;
            EXPECT_TRUE(cv.canaries_intact());
        }
    const int w = 37, h = 9;
    std::vector<u32> mem(static_cast<std::size_t>(w) * h + 2, kCanary);  // a canary each side
    Target tight{mem.data() + 1, w, h, w};
    fill(tight, {0, 0, w, h}, {0, 2, w, 5}, c, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(mem[1 + static_cast<std::size_t>(y) * w + x], y >= 2 && y < 7 ? argb(255, 9, 8, 7) : kCanary)
                << x << "," << y;
    EXPECT_EQ(mem.front(), kCanary);
    EXPECT_EQ(mem.back(), kCanary);
}

// ---------------------------------------------------------------------------------

std::vector<u32> opaque_noise(int w, int h) {
    std::vector<u32> px(static_cast<std::size_t>(w) * h);
    u32 s = 12345;
    for (u32& p : px) {
        s = s * 1664525u + 1013904223u;
        p = 0xFF000000u | (s >> 8);
    }
    return px;
}

TEST(DrawImage, OneToOneAtWholePixelsCopiesThePictureAndNothingElse) {
    const int w = 7, h = 5;
    const std::vector<u32> pic = opaque_noise(w, h);
    const Image img{pic.data(), w, h, w};
    const u32 bg = argb(255, 9, 9, 9);
    for (auto [ox, oy] : {std::pair{3, 2}, {0, 0}, {-2, -3}, {13, 9}}) {
        SCOPED_TRACE(std::to_string(ox) + "," + std::to_string(oy));
        Canvas cv(16, 12, bg);
        draw_image(cv.target(), cv.all(), img, {float(ox), float(oy), 1, 0, 0, 1}, {});
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) {
            const int u = x - ox, v = y - oy;
            const u32 want = (u >= 0 && u < w && v >= 0 && v < h) ? pic[v * w + u] : bg;
            return got == want ? "" : hex(got) + " want " + hex(want);
        }),
                  "");
        EXPECT_TRUE(cv.canaries_intact());
    }
}

TEST(DrawImage, EdgeAtHalfPixelIsHalfCovered) {
    // An opaque white 8 x 4 picture from x = 3.5: the end columns are half covered.
    const std::vector<u32> pic(32, 0xFFFFFFFFu);
    Canvas cv(16, 8, 0);
    draw_image(cv.target(), cv.all(), {pic.data(), 8, 4, 8}, {3.5f, 2, 1, 0, 0, 1}, {});
    for (int x = 0; x < 16; ++x) {
        SCOPED_TRACE(x);
        const int a = alpha(cv.at(x, 3));
        if (x == 3 || x == 11) {
            EXPECT_NEAR(a, 128, 1);
        } else if (x > 3 && x < 11) {
            EXPECT_EQ(cv.at(x, 3), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(cv.at(x, 3), 0u);
        }
    }
}

TEST(DrawImage, TintAndAlphaBlendAsPremultipliedProducts) {
    struct Case {
        const char* what;
        u32 pic;  // premultiplied
        Rgba tint;
        u32 dst;
        int tolerance;
    };
    const Case cases[] = {
        {"white opaque tint gives the picture exactly", argb(255, 12, 200, 77), {}, argb(255, 1, 2, 3), 0},
        {"semi-transparent picture, no tint", argb(100, 40, 90, 100), {}, argb(255, 250, 10, 128), 0},
        {"tint alpha", argb(255, 200, 100, 50), {255, 255, 255, 128}, argb(255, 0, 0, 255), 1},
        {"tint colour", argb(255, 255, 255, 255), {255, 128, 0, 255}, argb(255, 0, 0, 0), 1},
        {"tint colour and alpha over semi-transparent", argb(180, 170, 60, 0), {40, 200, 90, 230},
         argb(90, 30, 60, 90), 1},
        {"tint alpha 0 leaves the target exactly", argb(255, 255, 255, 255), {255, 255, 255, 0},
         argb(77, 66, 55, 44), 0},
        {"transparent picture leaves the target exactly", 0, {10, 20, 30, 255}, argb(77, 66, 55, 44), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<u32> pic(9, c.pic);
        Canvas cv(5, 5, c.dst);
        draw_image(cv.target(), cv.all(), {pic.data(), 3, 3, 3}, {1, 1, 1, 0, 0, 1}, c.tint);
        const int kr = ref_mul(c.tint.r, c.tint.a), kg = ref_mul(c.tint.g, c.tint.a), kb = ref_mul(c.tint.b, c.tint.a);
        const u32 src = argb(ref_mul(alpha(c.pic), c.tint.a), ref_mul(channel(c.pic, 16), kr),
                             ref_mul(channel(c.pic, 8), kg), ref_mul(channel(c.pic, 0), kb));
        const u32 want = ref_over(src, c.dst);
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) {
            const bool in = x >= 1 && x < 4 && y >= 1 && y < 4;
            if (in ? near(got, want, c.tolerance) : got == c.dst) return std::string();
            return hex(got) + " want " + hex(in ? want : c.dst);
        }),
                  "");
    }
}

TEST(DrawImage, FlipsAndQuarterTurnsPutEachTexelWhereExpected) {
    const int w = 4, h = 3;
    const std::vector<u32> pic = opaque_noise(w, h);
    struct Case {
        const char* what;
        Affine m;
        std::pair<int, int> (*to)(int i, int j);  // texel to screen pixel
    };
    const Case cases[] = {
        {"identity", {5, 5, 1, 0, 0, 1}, [](int i, int j) { return std::pair{5 + i, 5 + j}; }},
        {"mirrored", {9, 5, -1, 0, 0, 1}, [](int i, int j) { return std::pair{8 - i, 5 + j}; }},
        {"upside down", {5, 8, 1, 0, 0, -1}, [](int i, int j) { return std::pair{5 + i, 7 - j}; }},
        {"quarter turn", {10, 5, 0, 1, -1, 0}, [](int i, int j) { return std::pair{9 - j, 5 + i}; }},
        {"half turn", {10, 8, -1, 0, 0, -1}, [](int i, int j) { return std::pair{9 - i, 7 - j}; }},
        {"three quarter turn", {5, 10, 0, -1, 1, 0}, [](int i, int j) { return std::pair{5 + j, 9 - i}; }},
        {"quarter turn mirrored", {5, 5, 0, 1, 1, 0}, [](int i, int j) { return std::pair{5 + j, 5 + i}; }},
    };
    const u32 bg = argb(255, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::pair<int, int>, u32> want;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) want[c.to(i, j)] = pic[j * w + i];
        Canvas cv(16, 16, bg);
        draw_image(cv.target(), cv.all(), {pic.data(), w, h, w}, c.m, {});
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) {
            const auto it = want.find({x, y});
            const u32 expected = it == want.end() ? bg : it->second;
            return got == expected ? "" : hex(got) + " want " + hex(expected);
        }),
                  "");
    }
}

// An n x n opaque ramp: red grows with u, green with v, from 8 by 240 / n a texel.
double ramp_at(double texel, int n) { return 8 + texel * 240.0 / n; }
std::vector<u32> ramp(int n = 16) {
    std::vector<u32> px(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            px[j * n + i] = argb(255, int(std::lround(ramp_at(i, n))), int(std::lround(ramp_at(j, n))), 100);
    return px;
}

TEST(DrawImage, ScaledAndTurnedPicturesSampleTheRightPlaceAndStayInsideTheirRim) {
    const std::vector<u32> small = ramp(), large = ramp(150);
    const u32 bg = argb(255, 0, 0, 255);
    struct Case {
        const char* what;
        Affine m;
        int n = 16;  // picture size
    };
    const auto turned = [](double deg, float s, float ox, float oy) {
        const double r = deg * std::numbers::pi / 180;
        const float c = float(std::cos(r)) * s, sn = float(std::sin(r)) * s;
        return Affine{ox, oy, c, sn, -sn, c};
    };
    const Case cases[] = {
        {"2.5x at a fractional offset", {7.3f, 4.6f, 2.5f, 0, 0, 2.5f}},
        {"0.3x", {20.2f, 30.7f, 0.3f, 0, 0, 0.3f}},
        {"1.1x wide, 0.8x tall", {3.1f, 2.2f, 1.1f, 0, 0, 0.8f}},
        {"mirrored both ways", {50.2f, 45.1f, -2.2f, 0, 0, -1.7f}},
        {"30 degrees at 1.3x", turned(30, 1.3f, 30.4f, 3.3f)},
        {"200 degrees at 0.8x", turned(200, 0.8f, 40.1f, 41.9f)},
        {"mirrored at 73 degrees, 2x", [&] {
             Affine m = turned(73, 2, 40, 40);
             m.ux = -m.ux, m.uy = -m.uy;
             return m;
         }()},
        {"sheared", {5.5f, 40.5f, 2, -1.5f, 0.7f, 1}},
        {"mostly off the target", turned(10, 3, -30, -20)},
        {"a large picture at 25 degrees, 0.33x", turned(25, 0.33f, 20.6f, 1.2f), 150},
        {"a large picture upright, 0.35x", {5.3f, 2.9f, 0.35f, 0, 0, 0.35f}, 150},
        {"a large picture turned, off the right side", turned(4, 0.3f, 40.2f, 3.1f), 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas cv(64, 56, bg);
        const int n = c.n;
        draw_image(cv.target(), cv.all(), {(n == 16 ? small : large).data(), n, n, n}, c.m, {});
        const double det = double(c.m.ux) * c.m.vy - double(c.m.vx) * c.m.uy;
        int inside = 0;
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) -> std::string {
            const double dx = x + 0.5 - c.m.ox, dy = y + 0.5 - c.m.oy;
            const double u = (c.m.vy * dx - c.m.vx * dy) / det, v = (c.m.ux * dy - c.m.uy * dx) / det;
            constexpr double e = 0.01;
            if (u < -0.5 - e || v < -0.5 - e || u > n + 0.5 + e || v > n + 0.5 + e)
                return got == bg ? "" : "outside the rim, got " + hex(got);
            if (u < 0.5 + e || v < 0.5 + e || u > n - 0.5 - e || v > n - 0.5 - e) return "";
            ++inside;
            // Bilinear over a linear ramp is the ramp itself.
            const double r = ramp_at(u - 0.5, n), g = ramp_at(v - 0.5, n);
            if (alpha(got) != 255 || std::abs(channel(got, 16) - r) > 2 || std::abs(channel(got, 8) - g) > 2 ||
                channel(got, 0) != 100)
                return hex(got) + " at u " + std::to_string(u) + " v " + std::to_string(v);
            return "";
        }),
                  "");
        EXPECT_GT(inside, 0);
        EXPECT_TRUE(cv.canaries_intact());
    }
}

TEST(DrawImage, ClipKeepsOutsideUntouchedAndInsideAsUnclipped) {
    const std::vector<u32> pic = ramp();
    const Image img{pic.data(), 16, 16, 16};
    // Turned, all of it and its rim in view.
    const float c30 = 1.2f * float(std::cos(std::numbers::pi / 6)), s30 = 1.2f * 0.5f;
    const Affine m{19.3f, 2.2f, c30, s30, -s30, c30};
    const u32 bg = argb(255, 1, 2, 3);
    // Whatever was drawn before must not show through.
    const std::vector<u32> other = opaque_noise(21, 13);
    Canvas scratch(36, 32, bg);
    draw_image(scratch.target(), scratch.all(), {other.data(), 21, 13, 21}, {3, 1, 1.3f, 0.2f, -0.2f, 1.3f}, {});
    Canvas whole(36, 32, bg);
    draw_image(whole.target(), whole.all(), img, m, {});
    const auto same_as_whole = [&](Canvas& cv, Rect drawn) {
        return cv.check([&](int x, int y, u32 got) -> std::string {
            const bool in = x >= drawn.x && x < drawn.x + drawn.w && y >= drawn.y && y < drawn.y + drawn.h;
            const u32 want = in ? whole.at(x, y) : bg;
            return got == want ? "" : hex(got) + " want " + hex(want);
        });
    };
    {
        SCOPED_TRACE("redrawn in 3 x 2 tiles");
        Canvas cv(36, 32, bg);
        for (int y = 0; y < 32; y += 2)
            for (int x = 0; x < 36; x += 3) draw_image(cv.target(), {x, y, 3, 2}, img, m, {});
        EXPECT_EQ(same_as_whole(cv, cv.all()), "");
    }
    struct Case {
        const char* what;
        Rect clip, drawn;
    };
    const Case cases[] = {
        {"over the target's corner", {-5, -4, 30, 9}, {0, 0, 25, 5}},
        {"past the far side", {20, 15, 100, 100}, {20, 15, 16, 17}},
        {"huge", {-1000, -1000, 2147483647, 2147483647}, {0, 0, 36, 32}},
        {"negative size", {4, 4, -10, 5}, {}},
        {"zero size", {4, 4, 0, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas cv(36, 32, bg);
        draw_image(cv.target(), c.clip, img, m, {});
        EXPECT_EQ(same_as_whole(cv, c.drawn), "");
        EXPECT_TRUE(cv.canaries_intact());
    }
}

TEST(DrawImage, HostileInputNeverWritesOutsideTheTarget) {
    const std::vector<u32> pic = ramp(), big = ramp(150);
    const Image good{pic.data(), 16, 16, 16}, large{big.data(), 150, 150, 150};
    // Twice the size and half a degree off upright: its interior starts just past the
    // target's right side, its rim inside.
    const double half_degree = 0.5 * std::numbers::pi / 180;
    const float tilt = 2 * float(std::sin(half_degree)), upright = 2 * float(std::cos(half_degree));
    struct Case {
        const char* what;
        Image img;
        Affine m;
        bool draws_nothing;
    };
    const Case cases[] = {
        {"NaN origin", good, {kNaN, 0, 1, 0, 0, 1}, true},
        {"NaN axis", good, {0, 0, 1, kNaN, 0, 1}, true},
        {"infinite origin", good, {-kInf, 3, 1, 0, 0, 1}, true},
        {"infinite axis", good, {0, 0, kInf, 0, 0, 1}, true},
        {"zero determinant", good, {3, 3, 2, 1, 4, 2}, true},
        {"all zero", good, {0, 0, 0, 0, 0, 0}, true},
        {"huge origin", good, {1e30f, -1e30f, 1, 0, 0, 1}, true},
        {"huge scale", good, {-1e20f, -1e20f, 1e30f, 0, 0, 1e30f}, false},
        {"huge turned scale", good, {5, 5, 3e37f, 3e37f, -3e37f, 3e37f}, false},
        {"overflowing determinant", good, {5, 5, 3e38f, 3e38f, -3e38f, 3e38f}, false},
        {"tiny scale", good, {5, 5, 1e-30f, 0, 0, 1e-30f}, true},
        {"a hair thin and very long", good, {-5, 10, 1e6f, 0, 0, 1e-7f}, false},
        {"zero-size picture", {pic.data(), 0, 16, 16}, {0, 0, 1, 0, 0, 1}, true},
        {"negative-size picture", {pic.data(), 16, -3, 16}, {0, 0, 1, 0, 0, 1}, true},
        {"no pixels", {nullptr, 16, 16, 16}, {0, 0, 1, 0, 0, 1}, true},
        {"stride shorter than a row", {pic.data(), 16, 16, 8}, {0, 0, 1, 0, 0, 1}, true},
        {"one by one picture", {pic.data(), 1, 1, 1}, {3.3f, 2.7f, 7, 2, -2, 7}, false},
        {"one pixel tall picture", {pic.data(), 16, 1, 16}, {1.5f, 2.5f, 1.4f, 1, 0, 1}, false},
        {"large picture just past the right side", large, {23.8f, 2, upright, tilt, -tilt, upright}, false},
    };
    const u32 bg = argb(255, 1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas cv(24, 20, bg);
        draw_image(cv.target(), cv.all(), c.img, c.m, {200, 100, 50, 180});
        EXPECT_TRUE(cv.canaries_intact());
        if (c.draws_nothing) {
            EXPECT_EQ(cv.check([&](int, int, u32 got) { return got == bg ? "" : "drawn"; }), "");
        }
    }
    // No target at all.
    draw_image({nullptr, 10, 10, 10}, {0, 0, 10, 10}, good, {}, {});
    u32 one = bg;
    draw_image({&one, 1, 1, 0}, {0, 0, 1, 1}, good, {}, {});
    EXPECT_EQ(one, bg);
}

// ---------------------------------------------------------------------------------

TEST(DrawTriangles, SquareOfTwoTrianglesBlendsEveryPixelOnce) {
    // Corners at half pixels put pixel centres exactly on all four sides and the
    // diagonal: the top-left rule takes the left and top sides only.
    const Rgba col{200, 100, 50, 128};
    const Vertex q[4] = {{10.5f, 10.5f, col}, {20.5f, 10.5f, col}, {20.5f, 20.5f, col}, {10.5f, 20.5f, col}};
    struct Case {
        const char* what;
        std::vector<int> idx;
    };
    const Case cases[] = {
        {"clockwise, one diagonal", {0, 1, 2, 0, 2, 3}},
        {"anticlockwise, one diagonal", {0, 2, 1, 0, 3, 2}},
        {"mixed windings", {0, 1, 2, 2, 0, 3}},
        {"other diagonal", {0, 1, 3, 1, 2, 3}},
        {"other diagonal, mixed windings", {3, 1, 0, 1, 2, 3}},
    };
    const u32 bg = argb(255, 20, 40, 60);
    const u32 once = ref_over(ref_premul(col), bg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas cv(32, 32, bg);
        draw_triangles(cv.target(), cv.all(), nullptr, q, 4, c.idx.data(), int(c.idx.size()));
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) {
            const u32 want = (x >= 10 && x < 20 && y >= 10 && y < 20) ? once : bg;
            return got == want ? "" : hex(got) + " want " + hex(want);
        }),
                  "");
    }
}

// The convex polygon's signed distance: positive inside.
double inside_by(const std::vector<std::pair<double, double>>& poly, double x, double y) {
    double d = 1e9;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto [x0, y0] = poly[i];
        const auto [x1, y1] = poly[(i + 1) % poly.size()];
        const double ex = x1 - x0, ey = y1 - y0;
        d = std::min(d, (ex * (y - y0) - ey * (x - x0)) / std::hypot(ex, ey));
    }
    return d;
}

TEST(DrawTriangles, FansAndRimStripsShowNoSeamsOrHoles) {
    // Around a pixel centre, so radial edges at 0, 45 and 90 degrees run through centres.
    const double cx = 32.5, cy = 32.5;
    const Rgba col{250, 250, 250, 100};
    struct Case {
        const char* what;
        double r_in, r_out;
        int sides;
    };
    const Case cases[] = {{"fan", 0, 20, 16}, {"rim strip", 10, 14, 24}, {"thin rim strip", 17, 18.5, 48}};
    const u32 bg = argb(255, 0, 0, 0);
    const u32 once = ref_over(ref_premul(col), bg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vertex> v;
        std::vector<int> idx;
        std::vector<std::pair<double, double>> outer, inner;
        for (int i = 0; i < c.sides; ++i) {
            // Polygons listed so that their inside is on the positive side (y down).
            const double a = 2 * std::numbers::pi * i / c.sides;
            outer.push_back({cx + c.r_out * std::cos(a), cy + c.r_out * std::sin(a)});
            inner.push_back({cx + c.r_in * std::cos(a), cy + c.r_in * std::sin(a)});
        }
        if (c.r_in == 0) {
            v.push_back({float(cx), float(cy), col});
            for (auto [x, y] : outer) v.push_back({float(x), float(y), col});
            for (int i = 0; i < c.sides; ++i) idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % c.sides});
        } else {
            for (int i = 0; i < c.sides; ++i) {
                v.push_back({float(inner[i].first), float(inner[i].second), col});
                v.push_back({float(outer[i].first), float(outer[i].second), col});
            }
            for (int i = 0; i < c.sides; ++i) {
                const int a = 2 * i, b = 2 * ((i + 1) % c.sides);
                idx.insert(idx.end(), {a, a + 1, b, b, a + 1, b + 1});
            }
        }
        Canvas cv(64, 64, bg);
        draw_triangles(cv.target(), cv.all(), nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) -> std::string {
            if (got != bg && got != once) return "blended more than once: " + hex(got);
            const double px = x + 0.5, py = y + 0.5, e = 0.01;
            const double in_out = inside_by(outer, px, py), in_in = c.r_in ? inside_by(inner, px, py) : -1e9;
            const bool surely_in = in_out > e && in_in < -e, surely_out = in_out < -e || in_in > e;
            if (surely_in && got != once) return "hole";
            if (surely_out && got != bg) return "drawn outside";
            return "";
        }),
                  "");
    }
}

TEST(DrawTriangles, VertexColoursInterpolate) {
    struct Case {
        const char* what;
        Rgba c0, c1, c2;
    };
    const Case cases[] = {
        {"red, green, blue", {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        {"fading white", {255, 255, 255, 255}, {255, 255, 255, 0}, {255, 255, 255, 128}},
    };
    const u32 bg = argb(255, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vertex v[3] = {{0, 0, c.c0}, {60, 0, c.c1}, {0, 60, c.c2}};
        const int idx[3] = {0, 1, 2};
        Canvas cv(64, 64, bg);
        draw_triangles(cv.target(), cv.all(), nullptr, v, 3, idx, 3);
        for (auto [x, y] : {std::pair{10, 10}, {40, 5}, {5, 40}, {25, 30}}) {
            const double l1 = (x + 0.5) / 60, l2 = (y + 0.5) / 60, l0 = 1 - l1 - l2;
            const auto mix = [&](int a, int b, int d) { return int(std::lround(l0 * a + l1 * b + l2 * d)); };
            const Rgba want{std::uint8_t(mix(c.c0.r, c.c1.r, c.c2.r)), std::uint8_t(mix(c.c0.g, c.c1.g, c.c2.g)),
                            std::uint8_t(mix(c.c0.b, c.c1.b, c.c2.b)), std::uint8_t(mix(c.c0.a, c.c1.a, c.c2.a))};
            const u32 expected = ref_over(ref_premul(want), bg);
            EXPECT_TRUE(near(cv.at(x, y), expected, 2)) << x << "," << y << ": " << hex(cv.at(x, y)) << " want "
                                                        << hex(expected);
        }
    }
}

TEST(DrawTriangles, TexturedTrianglesSampleThePicture) {
    // Four texels stretched over a 40 x 40 square; pixels near its corners see one texel each.
    const u32 tex[4] = {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255), argb(128, 128, 128, 0)};
    struct Case {
        const char* what;
        Rgba col;
        bool mirrored;
    };
    const Case cases[] = {
        {"white", {}, false},
        {"half alpha", {255, 255, 255, 128}, false},
        {"coloured", {255, 128, 0, 255}, false},
        {"mirrored u", {}, true},
    };
    const u32 bg = argb(255, 30, 30, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float u0 = c.mirrored ? 1.f : 0.f, u1 = 1 - u0;
        const Vertex v[4] = {
            {4, 4, c.col, u0, 0}, {44, 4, c.col, u1, 0}, {44, 44, c.col, u1, 1}, {4, 44, c.col, u0, 1}};
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        Canvas cv(48, 48, bg);
        const Image img{tex, 2, 2, 2};
        draw_triangles(cv.target(), cv.all(), &img, v, 4, idx, 6);
        const int kr = ref_mul(c.col.r, c.col.a), kg = ref_mul(c.col.g, c.col.a), kb = ref_mul(c.col.b, c.col.a);
        for (auto [i, j] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
            const int x = 8 + 32 * i, y = 8 + 32 * j;
            const u32 t = tex[j * 2 + (c.mirrored ? 1 - i : i)];
            const u32 src = argb(ref_mul(alpha(t), c.col.a), ref_mul(channel(t, 16), kr), ref_mul(channel(t, 8), kg),
                                 ref_mul(channel(t, 0), kb));
            const u32 expected = ref_over(src, bg);
            EXPECT_TRUE(near(cv.at(x, y), expected, 1)) << x << "," << y << ": " << hex(cv.at(x, y)) << " want "
                                                        << hex(expected);
        }
        EXPECT_EQ(cv.at(2, 2), bg);
        EXPECT_EQ(cv.at(45, 45), bg);
    }
}

TEST(DrawTriangles, BadIndicesAndHostileVerticesAreSkippedSafely) {
    const Rgba col{90, 180, 30, 200};
    const std::vector<Vertex> verts = {
        {2, 2, col},          {20, 3, col},       {6, 17, col},     {kNaN, 5, col},
        {1e30f, 1e30f, col},  {kInf, 3, col},     {5, -kInf, col},  {-1e5f, -1e5f, col},
        {1e5f, -1e5f, col},   {0, 1e5f, col},     {11, 12, col, kNaN, kInf},
    };
    const u32 bg = argb(255, 5, 5, 5);
    Canvas only_first(24, 20, bg);
    const int first[3] = {0, 1, 2};
    draw_triangles(only_first.target(), only_first.all(), nullptr, verts.data(), 3, first, 3);
    ASSERT_NE(only_first.at(8, 6), bg);

    enum Want { kFirstOnly, kNothing, kAnything };
    struct Case {
        const char* what;
        std::vector<int> idx;
        int vertex_count, index_count;
        Want want;
        bool textured = false;
    };
    const int n = int(verts.size());
    const Case cases[] = {
        {"index past the vertices", {0, 1, 2, 0, 1, n}, n, 6, kFirstOnly},
        {"negative index first", {0, -1, 2, 0, 1, 2}, n, 6, kFirstOnly},
        {"index past vertex_count", {0, 1, 3, 0, 1, 2}, 3, 6, kFirstOnly},
        {"trailing pair ignored", {0, 1, 2, 0, 1}, n, 5, kFirstOnly},
        {"NaN vertex", {0, 1, 3}, n, 3, kNothing},
        {"infinite vertices", {0, 5, 2, 6, 1, 2}, n, 6, kNothing},
        {"zero area", {0, 0, 1, 0, 1, 1}, n, 6, kNothing},
        {"collinear", {0, 1, 1}, n, 3, kNothing},
        {"negative index count", {0, 1, 2}, n, -3, kNothing},
        {"negative vertex count", {0, 1, 2}, -1, 3, kNothing},
        {"huge vertex", {0, 1, 4}, n, 3, kAnything},
        {"covering everything", {7, 8, 9}, n, 3, kAnything},
        {"NaN texture coordinates", {0, 1, 10}, n, 3, kAnything, true},
    };
    const u32 tex[4] = {0xFFFFFFFFu, 0xFF000000u, 0x80808080u, 0};
    const Image img{tex, 2, 2, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas cv(24, 20, bg);
        draw_triangles(cv.target(), cv.all(), c.textured ? &img : nullptr, verts.data(), c.vertex_count, c.idx.data(),
                       c.index_count);
        EXPECT_TRUE(cv.canaries_intact());
        if (c.want == kAnything) continue;
        EXPECT_EQ(cv.check([&](int x, int y, u32 got) {
            const u32 want = c.want == kFirstOnly ? only_first.at(x, y) : bg;
            return got == want ? "" : hex(got) + " want " + hex(want);
        }),
                  "");
    }
    Canvas cv(24, 20, bg);
    const Image empty{tex, 0, 2, 2};
    draw_triangles(cv.target(), cv.all(), nullptr, nullptr, 3, first, 3);
    draw_triangles(cv.target(), cv.all(), nullptr, verts.data(), 3, nullptr, 3);
    draw_triangles(cv.target(), cv.all(), &empty, verts.data(), 3, first, 3);
    draw_triangles(cv.target(), {5, 5, -1, 4}, nullptr, verts.data(), 3, first, 3);
    EXPECT_EQ(cv.check([&](int, int, u32 got) { return got == bg ? "" : "drawn"; }), "");
    EXPECT_TRUE(cv.canaries_intact());
}

// ---------------------------------------------------------------------------------

// A premultiplied picture with soft, varied alpha: rims and half-clear texels matter.
std::vector<u32> soft_noise(int w, int h) {
    std::vector<u32> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x * 37 + y * 91 + x * y) % 256;
            px[static_cast<std::size_t>(y) * w + x] =
                argb(a, ref_mul((x * 53) % 256, a), ref_mul((y * 71) % 256, a), ref_mul((x * y * 13) % 256, a));
        }
    return px;
}

int largest_difference(const Canvas& a, const Canvas& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.mem.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            most = std::max(most, std::abs(channel(a.mem[i], s) - channel(b.mem[i], s)));
    return most;
}

// The copy drawn at each new place, moving by fractions of a pixel, against the
// picture filtered there directly at the nearest whole pixel.
TEST(Resampled, DrawsWhatDrawImageDrawsAtTheNearestWholePixel) {
    const int w = 41, h = 27;
    const std::vector<u32> pic = soft_noise(w, h);
    const Image img{pic.data(), w, h, w};
    struct Case {
        const char* what;
        float sx, sy;
        Rgba tint;
        Rect clip;
    };
    const Case cases[] = {
        {"shrunk as a dragged piece is", 200.0f / 319, 136.0f / 218, {}, {0, 0, 96, 64}},
        {"grown, grey tint", 1.7f, 1.45f, {255, 255, 255, 140}, {0, 0, 96, 64}},
        {"one to one, coloured tint, clipped", 1, 1, {250, 120, 30, 200}, {13, 9, 40, 31}},
    };
    const std::pair<float, float> path[] = {{10.3f, 7.6f}, {11.1f, 8.45f}, {-6.5f, 30.7f}, {60.49f, -4.2f}, {12.0f, 9.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Resampled cache;
        for (auto [ox, oy] : path) {
            SCOPED_TRACE(std::to_string(ox) + "," + std::to_string(oy));
            Canvas got(96, 64, argb(255, 30, 200, 90)), want = got;
            ASSERT_TRUE(cache.draw(got.target(), c.clip, 7, img, {ox, oy, c.sx, 0, 0, c.sy}, c.tint));
            draw_image(want.target(), c.clip, img, {std::floor(ox + 0.5f), std::floor(oy + 0.5f), c.sx, 0, 0, c.sy},
                       c.tint);
            EXPECT_LE(largest_difference(got, want), 1);
            EXPECT_TRUE(got.canaries_intact());
            cache.next_frame();
        }
        EXPECT_EQ(cache.made(), 1u);  // resampled once for the whole path
    }
}

TEST(Resampled, ANewSizeIsResampledAgainAndCopiesStayInTheirBudget) {
    const int w = 30, h = 20;
    const std::vector<u32> pic = soft_noise(w, h), other = opaque_noise(w, h);
    const Image img{pic.data(), w, h, w}, img2{other.data(), w, h, w};
    const auto drawn = [](Resampled& cache, std::uint64_t key, const Image& im, float scale) {
        Canvas got(80, 60, argb(255, 0, 0, 0)), want = got;
        const bool ok = cache.draw(got.target(), got.all(), key, im, {5.2f, 4.7f, scale, 0, 0, scale}, {});
        draw_image(want.target(), want.all(), im, {5, 5, scale, 0, 0, scale}, {});
        return ok && largest_difference(got, want) <= 1;
    };

    Resampled cache;
    EXPECT_TRUE(drawn(cache, 1, img, 1.5f));
    EXPECT_TRUE(drawn(cache, 1, img, 2.0f));  // grown mid-drag: not the old size's copy
    EXPECT_TRUE(drawn(cache, 2, img2, 2.0f));  // another picture: not the first one's copy
    EXPECT_EQ(cache.made(), 3u);
    EXPECT_TRUE(drawn(cache, 1, img, 1.5f));
    EXPECT_EQ(cache.made(), 3u);
    for (int i = 0; i < 5; ++i) cache.next_frame();
    EXPECT_EQ(cache.bytes(), 0u);  // not drawn for a few frames: freed

    // Room for about one copy: the least recently drawn makes way.
    const std::size_t one = std::size_t{47} * 32 * 4;
    Resampled small(one + 100);
    EXPECT_TRUE(drawn(small, 1, img, 1.5f));
    EXPECT_TRUE(drawn(small, 2, img2, 1.5f));
    EXPECT_LE(small.bytes(), one + 100);
    EXPECT_TRUE(drawn(small, 1, img, 1.5f));
    EXPECT_EQ(small.made(), 3u);

    // Too big for the budget, or turned: left to draw_image, nothing drawn here.
    Canvas cv(80, 60, argb(255, 0, 0, 0)), untouched = cv;
    EXPECT_FALSE(small.draw(cv.target(), cv.all(), 3, img, {5, 5, 3, 0, 0, 3}, {}));
    EXPECT_FALSE(cache.draw(cv.target(), cv.all(), 1, img, {40, 5, 0, 1, -1, 0}, {}));
    EXPECT_FALSE(cache.draw(cv.target(), cv.all(), 1, img, {40, 5, -1, 0, 0, 1}, {}));
    EXPECT_EQ(largest_difference(cv, untouched), 0);
}

// On a grid of steps of a pixel: each place drawn as draw_image draws the nearest point
// of the grid, one copy per step the picture lands on, and the copies of its other steps
// kept while it is drawn at any of them (a drag crosses them all in turn). A budget
// that sixteen copies would fill past its half gets half pixels.
TEST(Resampled, OnAGridOfStepsDrawsWhatDrawImageDrawsAtTheNearestStep) {
    const int w = 41, h = 27;
    const std::vector<u32> pic = soft_noise(w, h);
    const Image img{pic.data(), w, h, w};
    const float sx = 200.0f / 319, sy = 136.0f / 218;  // copies of 28 x 19 pixels and a rim
    const std::pair<float, float> path[] = {{10.3f, 7.6f}, {11.1f, 8.45f}, {-6.38f, 30.7f}, {60.49f, -4.2f},
                                            {12.13f, 9.5f}, {10.8f, 7.62f}, {11.2f, 8.3f}};
    struct Case {
        const char* what;
        std::size_t budget;
        float grid;  // steps a pixel expected
        std::size_t made;
    };
    const Case cases[] = {
        // Quarters past the whole pixel: (1, 2), (0, 2), (2, 3) twice, (1, 2) again four
        // frames on (a copy of its own left undrawn that long goes), (3, 2), (1, 1).
        {"quarter pixels", std::size_t{4} << 20, 4, 5},
        {"half pixels", 40000, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Resampled cache(c.budget, 4);
        for (auto [ox, oy] : path) {
            SCOPED_TRACE(std::to_string(ox) + "," + std::to_string(oy));
            Canvas got(96, 64, argb(255, 30, 200, 90)), want = got;
            ASSERT_TRUE(cache.draw(got.target(), {0, 0, 96, 64}, 7, img, {ox, oy, sx, 0, 0, sy}, {250, 120, 30, 200}));
            draw_image(want.target(), {0, 0, 96, 64}, img,
                       {std::floor(ox * c.grid + 0.5f) / c.grid, std::floor(oy * c.grid + 0.5f) / c.grid, sx, 0, 0, sy},
                       {250, 120, 30, 200});
            EXPECT_LE(largest_difference(got, want), 1);
            EXPECT_TRUE(got.canaries_intact());
            cache.next_frame();
        }
        EXPECT_EQ(cache.made(), c.made);
        EXPECT_LE(cache.bytes(), c.budget / 2);
        for (int i = 0; i < 5; ++i) cache.next_frame();
        EXPECT_EQ(cache.bytes(), 0u);
    }
}

}  // namespace
}  // namespace sp::raster
