#pragma once
// What draws a frame: an SDL renderer (the GPU), or the software rasteriser on the
// window's own pixels when there is no GPU. The scene renderer and the picture caches
// speak only this.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <SDL.h>

namespace sp::sdl {

// A picture made by one painter, drawn and freed only through it.
struct Picture {
    virtual ~Picture() = default;
    int w = 0, h = 0;
};

class Painter {
public:
    virtual ~Painter() = default;

    // "software", or the SDL renderer's name.
    virtual std::string name() const = 0;
    virtual bool vsync() const { return false; }
    // Output size in pixels (may differ from the window's size on high-DPI screens).
    virtual SDL_Point output_size() = 0;

    // A picture of s (any format, straight alpha); nullptr when it cannot be made
    // (SDL's error text says why).
    virtual std::unique_ptr<Picture> make_picture(SDL_Surface* s) = 0;
    // The same, free to take s's pixels over: s may then only be freed.
    virtual std::unique_ptr<Picture> take_picture(SDL_Surface* s) { return make_picture(s); }

    // One step of work the first frame would otherwise do (a GPU's shader programs, one
    // a call, step 0, 1, ...), drawn where nothing shows; false when none is left.
    virtual bool warm_up(int step) { return (void)step, false; }

    // True when the last frame's pixels are still there to redraw a part of.
    virtual bool keeps_frame() = 0;
    // Starts a frame that redraws area (nullptr: all of it; empty: nothing, the
    // output shows the kept frame). busy: most of the screen changes, so the painter
    // need not keep this frame for the next one.
    virtual void begin_frame(const SDL_Rect* area, bool busy) = 0;
    // The frame is complete in the output (read it with save_png, show it with present).
    virtual void end_frame() = 0;
    virtual void present() = 0;
    virtual std::optional<std::string> save_png(const std::filesystem::path& file) = 0;

    // A kept layer of what stands still: the frame as drawn up to some item, so that
    // what moves over it is drawn over one copy of it rather than over everything
    // beneath it drawn again. Painters without one answer false and draw as before.
    // Drawing between begin_layer and end_layer (outside a frame) goes into the layer,
    // inside area; false when there can be no layer.
    virtual bool begin_layer(const SDL_Rect& area) {
        (void)area;
        return false;
    }
    virtual void end_layer() {}
    // True when the layer drawn last is still there, at the output's size.
    virtual bool keeps_layer() { return false; }
    // Inside a frame: the layer's pixels in area replace the frame's.
    virtual void restore_layer(const SDL_Rect& area) { (void)area; }
    virtual void drop_layer() {}

    // Drawing, between begin_frame and end_frame (or begin_layer and end_layer),
    // inside the frame's area.
    virtual void clear(SDL_Color c) = 0;  // the area in c, opaque
    virtual void fill(SDL_Color c) = 0;   // c blended over the area
    // p stretched over dst, turned angle degrees clockwise about dst's centre, multiplied by tint.
    virtual void copy(const Picture& p, const SDL_FRect& dst, float angle, bool flip_x, bool flip_y,
                      SDL_Color tint) = 0;
    // Whether the copies that follow move from frame to frame: a painter may then put
    // them on a grid near their place (a whole pixel, or a fraction of one).
    virtual void set_moving(bool) {}
    // True when set_moving(true) does put them there: a picture that stops must then be
    // drawn once more, where it is.
    virtual bool snaps_moving() const { return false; }
    // Triangles, three indices each; texture coordinates span p (nullptr: plain colour).
    virtual void geometry(const Picture* p, const SDL_Vertex* v, int vertex_count, const int* idx,
                          int index_count) = 0;
};

}  // namespace sp::sdl
