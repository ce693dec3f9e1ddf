/*
 * Builds triangle lists for discs, turned rectangles, ring arcs and picture sectors, and hands
 * each to the painter in one geometry call. Flat shapes get their soft edge from vertex colours:
 * opaque half a pixel inside the true edge, alpha zero half a pixel outside, blended between. Arcs
 * borrow the disc for their round caps, and all round shapes take their directions from one
 * clockwise helper.
 */
#include "platform/backend/sdl/shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sp::sdl {
namespace {

// Clamps first, so out-of-range colours cannot wrap, then rounds: 0.5 gives 128.
Uint8 byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

SDL_Vertex vertex(float x, float y, SDL_Color c, float u = 0, float v = 0) {
    return SDL_Vertex{SDL_FPoint{x, y}, c, SDL_FPoint{u, v}};
}

// Two triangles filling the band between edge a0-a1 and edge b0-b1; both edges must run the same
// way or the band crosses itself.
void strip(std::vector<int>& idx, int a0, int a1, int b0, int b1) {
    idx.insert(idx.end(), {a0, a1, b1, a0, b1, b0});
}

// Screen direction of a clockwise sweep angle from twelve o'clock (y down).
void direction(float turn, float* x, float* y) {
    // A quarter turn gives (1, 0), three o'clock, and 0 gives (0, -1), straight up.
    float a = turn * 2.0f * std::numbers::pi_v<float>;
    *x = std::sin(a);
    *y = -std::cos(a);
}

void fill_disc(Painter& painter, float cx, float cy, float radius, Color c) {
    SDL_Color solid = to_sdl(c), clear = solid;
    clear.a = 0;
    // Bigger discs get more segments within fixed limits: radius 10 makes 15, radius 4 is raised
    // to 12.
    int n = std::clamp(static_cast<int>(radius * 1.5f), 12, 96);
    std::vector<SDL_Vertex> v{vertex(cx, cy, solid)};
    std::vector<int> idx;
    for (int i = 0; i <= n; ++i) {
        float dx, dy;
        direction(static_cast<float>(i) / static_cast<float>(n), &dx, &dy);
        float in = std::max(0.0f, radius - 0.5f), out = radius + 0.5f;
        v.push_back(vertex(cx + dx * in, cy + dy * in, solid));
        v.push_back(vertex(cx + dx * out, cy + dy * out, clear));
        if (i > 0) {
            // Vertex 0 is the centre and step i adds a solid vertex at 1 + 2i and a clear one
            // after it. Step 2 thus joins a = 3 to b = 5: one triangle to the centre and one strip
            // for the rim.
            int a = 1 + (i - 1) * 2, b = 1 + i * 2;
            idx.insert(idx.end(), {0, a, b});
            strip(idx, a, a + 1, b, b + 1);
        }
    }
    painter.geometry(nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

}  // namespace

SDL_Color to_sdl(Color c) { return SDL_Color{byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

void fill_quad(Painter& painter, float cx, float cy, float w, float h, float angle, Color c) {
    SDL_Color solid = to_sdl(c), clear = solid;
    clear.a = 0;
    float cs = std::cos(angle * kDegToRad), sn = std::sin(angle * kDegToRad);
    // Turns a corner offset about the centre; with y pointing down, a positive angle goes
    // clockwise.
    auto at = [&](float x, float y, SDL_Color col) { return vertex(cx + x * cs - y * sn, cy + x * sn + y * cs, col); };
    float iw = std::max(0.0f, w / 2 - 0.5f), ih = std::max(0.0f, h / 2 - 0.5f);
    float ow = w / 2 + 0.5f, oh = h / 2 + 0.5f;
    if (w < 1 || h < 1) {  // thinner than a pixel: fade instead of widening
        solid.a = static_cast<Uint8>(solid.a * std::min(1.0f, std::min(w, h)));
    }
    SDL_Vertex v[8] = {at(-iw, -ih, solid), at(iw, -ih, solid), at(iw, ih, solid), at(-iw, ih, solid),
                       at(-ow, -oh, clear), at(ow, -oh, clear), at(ow, oh, clear), at(-ow, oh, clear)};
    std::vector<int> idx{0, 1, 2, 0, 2, 3};
    // Corner i + 4 is the clear partner of corner i; the remainder closes the rim from corner 3
    // back to 0.
    for (int i = 0; i < 4; ++i) strip(idx, i, i + 4, (i + 1) % 4, (i + 1) % 4 + 4);
    painter.geometry(nullptr, v, 8, idx.data(), static_cast<int>(idx.size()));
}

void fill_arc(Painter& painter, float cx, float cy, float inner, float outer, float progress, Color c) {
    progress = std::clamp(progress, 0.0f, 1.0f);
    if (progress <= 0 || outer <= inner) return;
    SDL_Color solid = to_sdl(c), clear = solid;
    clear.a = 0;
    // Steps follow both sweep and size: a full turn at radius 100 takes 100, a quarter 25, and a
    // tiny sweep still gets 2.
    int n = std::max(2, static_cast<int>(progress * std::clamp(outer, 24.0f, 160.0f)));
    // Each step lays four vertices across the ring, making three bands: fade in, solid, fade out.
    // Only the outermost two are clear.
    const float radii[4] = {inner - 0.5f, inner + 0.5f, outer - 0.5f, outer + 0.5f};
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    for (int i = 0; i <= n; ++i) {
        float dx, dy;
        direction(progress * static_cast<float>(i) / static_cast<float>(n), &dx, &dy);
        for (int k = 0; k < 4; ++k)
            v.push_back(vertex(cx + dx * radii[k], cy + dy * radii[k], (k == 0 || k == 3) ? clear : solid));
        if (i > 0) {
            int a = (i - 1) * 4, b = i * 4;
            for (int k = 0; k < 3; ++k) strip(idx, a + k, a + k + 1, b + k, b + k + 1);
        }
    }
    painter.geometry(nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
    // An open arc gets a disc at each end, centred mid-ring and as wide as the ring. A full turn
    // meets itself and needs none.
    if (progress < 1) {
        float mid = (inner + outer) / 2, cap = (outer - inner) / 2;
        float dx, dy;
        direction(0, &dx, &dy);
        fill_disc(painter, cx + dx * mid, cy + dy * mid, cap, c);
        direction(progress, &dx, &dy);
        fill_disc(painter, cx + dx * mid, cy + dy * mid, cap, c);
    }
}

void texture_sector(Painter& painter, const Picture& picture, float cx, float cy, float side, float progress, Color c) {
    progress = std::clamp(progress, 0.0f, 1.0f);
    if (progress <= 0 || side <= 0) return;
    SDL_Color col = to_sdl(c);
    int n = std::max(2, static_cast<int>(progress * 96));
    std::vector<SDL_Vertex> v{vertex(cx, cy, col, 0.5f, 0.5f)};
    std::vector<int> idx;
    for (int i = 0; i <= n; ++i) {
        float dx, dy;
        direction(progress * static_cast<float>(i) / static_cast<float>(n), &dx, &dy);
        // Stretches the unit direction until its longer part is 0.5, which lands on the edge of
        // the picture. At an eighth of a turn both parts are about 0.707, so the point is (1, 0),
        // the top right corner. The divisor cannot be zero, as a unit direction has at least one
        // sizeable part.
        float reach = 0.5f / std::max(std::abs(dx), std::abs(dy));  // to the square's edge
        float u = 0.5f + dx * reach, w = 0.5f + dy * reach;
        v.push_back(vertex(cx + (u - 0.5f) * side, cy + (w - 0.5f) * side, col, u, w));
        // A fan about the centre, vertex 0; the edge point of step i is vertex i + 1.
        if (i > 0) idx.insert(idx.end(), {0, i, i + 1});
    }
    painter.geometry(&picture, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

}  // namespace sp::sdl
