#pragma once
// A small software rasteriser for machines without a GPU: pictures drawn through an
// affine map with bilinear filtering, tinted and blended over, plus filled rectangles
// and triangles with per-vertex colours. SDL's own software renderer allocates and
// rotates a temporary surface for every rotated copy; this draws straight into the
// frame. No SDL here.
//
// Pixels are 32-bit words 0xAARRGGBB (SDL's ARGB8888 and XRGB8888 in memory). Pictures
// hold premultiplied alpha; tints and vertex colours are straight. A screen pixel
// (x, y) covers [x, x+1) x [y, y+1) and is sampled at its centre.
#include <cstdint>

namespace sp::raster {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A frame to draw into. stride counts pixels, not bytes.
struct Target {
    std::uint32_t* px = nullptr;
    int w = 0, h = 0, stride = 0;
};

// A premultiplied picture.
struct Image {
    const std::uint32_t* px = nullptr;
    int w = 0, h = 0, stride = 0;
};

struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Where a picture lands: its pixel (u, v) (continuous, 0..w by 0..h) is drawn at
// screen (ox + u * ux + v * vx, oy + u * uy + v * vy).
struct Affine {
    float ox = 0, oy = 0;
    float ux = 1, uy = 0;
    float vx = 0, vy = 1;
};

struct Vertex {
    float x = 0, y = 0;
    Rgba color;
    float u = 0, v = 0;  // 0..1 across the picture, when there is one
};

// Premultiplies a straight-alpha ARGB picture in place.
void premultiply(std::uint32_t* px, int w, int h, int stride);

// Fills area (clipped to clip and the target) with c: blended over when blend, else
// written as it is (alpha included).
void fill(Target t, Rect clip, Rect area, Rgba c, bool blend);

// Copies src's pixels onto the target where they lie at the same place, inside clip:
// a kept picture of the frame put back as it was.
void put_back(Target t, Rect clip, const Image& src);

// Draws img through m, multiplied by tint, blended over the target inside clip.
// Outside the picture counts as transparent, so edges come out antialiased.
void draw_image(Target t, Rect clip, const Image& img, const Affine& m, Rgba tint);

// Draws triangles (three indices each) with colours interpolated between vertices,
// multiplied by img (nullptr: plain colour) at the interpolated (u, v), blended over.
// Edges shared by two triangles are drawn once (top-left rule), so strips show no seams.
void draw_triangles(Target t, Rect clip, const Image* img, const Vertex* v, int vertex_count, const int* idx,
                    int index_count);

}  // namespace sp::raster
