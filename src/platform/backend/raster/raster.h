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
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Blends src (premultiplied), multiplied by tint, over the target with its top-left
// pixel at (x, y), inside clip.
void blend(Target t, Rect clip, const Image& src, int x, int y, Rgba tint);

// Upright pictures resampled once to the size they are drawn at and kept a few frames,
// so that one drawn frame after frame at that size (a dragged piece) costs a plain
// blend. Drawn at the place nearest its own on a grid of 1/steps of a pixel (a copy
// for each step of the grid it lands on; a coarser grid for a picture whose copies
// would take more than half the budget): just what draw_image draws there.
class Resampled {
public:
    explicit Resampled(std::size_t budget_bytes = std::size_t{4} << 20, int steps = 1)
        : budget_(budget_bytes), steps_(steps < 1 ? 1 : steps) {}

    // Draws img through m (unturned, unflipped) as above, the picture known by key
    // (the same key must mean the same pixels). False, drawing nothing, when m is
    // not upright or the resampled copy would not fit the budget.
    bool draw(Target t, Rect clip, std::uint64_t key, const Image& img, const Affine& m, Rgba tint);
    // Copies not drawn for a few frames go.
    void next_frame();
    void clear() { entries_.clear(), bytes_ = 0; }

    std::size_t bytes() const { return bytes_; }
    std::size_t made() const { return made_; }  // resampled copies made so far

private:
    struct Entry {
        std::uint64_t key;
        int src_w, src_h;
        float ux, vy;
        int x0, y0;  // the copy's top-left, from the picture's origin
        int phase_x, phase_y;  // steps past the whole pixel
        std::vector<std::uint32_t> px;
        int w, h;
        std::uint64_t used;
    };
    std::vector<Entry> entries_;
    std::size_t budget_;
    int steps_;
    std::size_t bytes_ = 0, made_ = 0;
    std::uint64_t frame_ = 0;
};

}  // namespace sp::raster
