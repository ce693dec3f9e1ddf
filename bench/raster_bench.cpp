// Cost of the software rasteriser's share of a busy frame on a 1024 x 640 target:
//   build/release/bench/bench_frame --benchmark_filter=Raster
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "platform/backend/raster/raster.h"

namespace {

using sp::raster::Affine;
using sp::raster::Image;
using sp::raster::Rect;
using sp::raster::Rgba;
using sp::raster::Target;
using sp::raster::Vertex;

constexpr int kW = 1024, kH = 640;

struct Frame {
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(std::size_t{kW} * kH, 0xFF336699u);
    Target target() { return {px.data(), kW, kH, kW}; }
};
constexpr Rect kAll{0, 0, kW, kH};

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    Image image() const { return {px.data(), w, h, w}; }
};

// A picture whose coverage (0..1) at each texel centre comes from f, in colour rgb.
Picture make_picture(int w, int h, std::uint32_t rgb, const std::function<double(double, double)>& coverage) {
    Picture p{w, h, std::vector<std::uint32_t>(std::size_t(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double c = std::clamp(coverage(x + 0.5, y + 0.5), 0.0, 1.0);
            p.px[std::size_t(y) * w + x] = (std::uint32_t(std::lround(c * 255)) << 24) | rgb;
        }
    sp::raster::premultiply(p.px.data(), w, h, w);
    return p;
}

Picture disc() {
    return make_picture(64, 64, 0xFFAA33, [](double x, double y) { return 30.5 - std::hypot(x - 32, y - 32); });
}

Picture star() {
    return make_picture(64, 64, 0xFFFFFF, [](double x, double y) {
        const double dx = x - 32, dy = y - 32;
        return 20 + 10 * std::cos(5 * std::atan2(dy, dx)) - std::hypot(dx, dy);
    });
}

// White antialiased strokes in letter-sized cells, as rendered text looks.
Picture text() {
    return make_picture(240, 90, 0xFFFFFF, [](double x, double y) {
        const int cell = int(x / 20);
        const double lx = std::fmod(x, 20.0), ly = y - 15;
        if (ly < 0 || ly > 60) return 0.0;
        double c = 0;
        c = std::max(c, 2.0 - std::fabs(lx - 4));                                       // stem
        if (cell % 2) c = std::max(c, 2.0 - std::fabs(lx - 15));                        // second stem
        c = std::max(c, std::min(2.0 - std::fabs(ly - 30 - cell % 3 * 8), 16 - lx));    // bar
        if (cell % 3 == 0) c = std::max(c, 2.0 - std::fabs(std::hypot(lx - 10, ly - 45) - 8));  // bowl
        return c;
    });
}

Affine placed(double cx, double cy, double size, double angle, const Picture& p) {
    const double s = size / p.w, c = std::cos(angle) * s, sn = std::sin(angle) * s;
    const double ox = cx - c * p.w / 2 + sn * p.h / 2, oy = cy - sn * p.w / 2 - c * p.h / 2;
    return {float(ox), float(oy), float(c), float(sn), float(-sn), float(c)};
}

void draw_sprites(Target t, const Picture& a, const Picture& b, bool coloured) {
    const Rgba tints[4] = {{255, 90, 90, 230}, {90, 200, 255, 230}, {255, 230, 60, 230}, {120, 255, 120, 230}};
    for (int i = 0; i < 100; ++i) {
        const double cx = 60 + (i % 10) * 100.0, cy = 40 + (i / 10) * 62.0;
        const Rgba tint = coloured ? tints[i % 4] : Rgba{255, 255, 255, 230};
        sp::raster::draw_image(t, kAll, i % 2 ? b.image() : a.image(), placed(cx, cy, 51, 0.37 * i + 0.1, a), tint);
    }
}

void draw_texts(Target t, const Picture& txt) {
    for (int i = 0; i < 10; ++i) {
        const float x = 20.0f + float(i % 3) * 330.0f + 0.3f * float(i), y = 30.0f + float(i / 3) * 150.0f + 0.45f;
        sp::raster::draw_image(t, kAll, txt.image(), {x, y, 1.1f, 0, 0, 1.1f}, {});
    }
}

void BM_Raster_100RotatedSprites(benchmark::State& state) {
    Frame f;
    const Picture a = disc(), b = star();
    const bool coloured = state.range(0) != 0;
    for (auto _ : state) {
        draw_sprites(f.target(), a, b, coloured);
        benchmark::ClobberMemory();
    }
    state.SetLabel(coloured ? "coloured tints" : "white tint");
}
BENCHMARK(BM_Raster_100RotatedSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Raster_10Texts(benchmark::State& state) {
    Frame f;
    const Picture txt = text();
    for (auto _ : state) {
        draw_texts(f.target(), txt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Raster_10Texts)->Unit(benchmark::kMillisecond);

void BM_Raster_SpritesAndTexts(benchmark::State& state) {
    Frame f;
    const Picture a = disc(), b = star(), txt = text();
    for (auto _ : state) {
        draw_sprites(f.target(), a, b, true);
        draw_texts(f.target(), txt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Raster_SpritesAndTexts)->Unit(benchmark::kMillisecond);

// The menu's background: an opaque 1024 x 768 copy stretched to 1280 x 960 over the
// whole frame, as a 1024 x 640 window draws it.
void BM_Raster_Background(benchmark::State& state) {
    Frame f;
    Picture bg{1024, 768, std::vector<std::uint32_t>(std::size_t{1024} * 768)};
    std::uint32_t seed = 7;
    for (auto& p : bg.px) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    const Affine m{(kW - 1280) / 2.0f, (kH - 960) / 2.0f, 1.25f, 0, 0, 1.25f};
    for (auto _ : state) {
        sp::raster::draw_image(f.target(), kAll, bg.image(), m, {});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Raster_Background)->Unit(benchmark::kMillisecond);

void BM_Raster_Clear(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        sp::raster::fill(f.target(), kAll, kAll, {250, 245, 230, 255}, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Raster_Clear)->Unit(benchmark::kMillisecond);

// A 1.5 px rim fading out around a circle: 100 segments, 200 triangles.
void BM_Raster_RimStrip200(benchmark::State& state) {
    Frame f;
    std::vector<Vertex> v;
    std::vector<int> idx;
    const int n = 100;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n, c = std::cos(a), s = std::sin(a);
        v.push_back({float(512 + 150 * c), float(320 + 150 * s), {40, 90, 200, 255}});
        v.push_back({float(512 + 151.5 * c), float(320 + 151.5 * s), {40, 90, 200, 0}});
    }
    for (int i = 0; i < n; ++i) {
        const int a = 2 * i, b = 2 * ((i + 1) % n);
        idx.insert(idx.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    for (auto _ : state) {
        sp::raster::draw_triangles(f.target(), kAll, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Raster_RimStrip200)->Unit(benchmark::kMillisecond);

}  // namespace
