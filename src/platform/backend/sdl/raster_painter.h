#pragma once
// Drawing with the software rasteriser, on the window's own pixels or on a memory
// frame (screenshots). Without a GPU this is much cheaper than SDL's software
// renderer, and the window's pixels stay between frames, so a partial redraw touches
// and sends to the display only the part that changed.
#include <cstdint>
#include <vector>

#include "platform/backend/raster/raster.h"
#include "platform/backend/sdl/painter.h"

namespace sp::sdl {

class RasterPainter : public Painter {
public:
    // Draws on the window's surface (not owned). Check ok() after.
    explicit RasterPainter(SDL_Window* window);
    // Draws into memory, w x h.
    RasterPainter(int w, int h);
    ~RasterPainter() override;
    RasterPainter(const RasterPainter&) = delete;
    RasterPainter& operator=(const RasterPainter&) = delete;

    bool ok() { return acquire(); }

    std::string name() const override { return "software"; }
    SDL_Point output_size() override;
    std::unique_ptr<Picture> make_picture(SDL_Surface* s) override;
    std::unique_ptr<Picture> take_picture(SDL_Surface* s) override;

    bool keeps_frame() override;
    bool warm_up(int step) override;
    void begin_frame(const SDL_Rect* area, bool busy) override;
    void end_frame() override;
    void present() override;
    std::optional<std::string> save_png(const std::filesystem::path& file) override;

    bool begin_layer(const SDL_Rect& area) override;
    void end_layer() override;
    bool keeps_layer() override;
    void restore_layer(const SDL_Rect& area) override;
    void drop_layer() override;

    void clear(SDL_Color c) override;
    void fill(SDL_Color c) override;
    void copy(const Picture& p, const SDL_FRect& dst, float angle, bool flip_x, bool flip_y, SDL_Color tint) override;
    void set_moving(bool moving) override { moving_ = moving; }
    bool snaps_moving() const override { return true; }
    void geometry(const Picture* p, const SDL_Vertex* v, int vertex_count, const int* idx, int index_count) override;

    // The pixels drawn so far (for tests and tools).
    raster::Target frame() const { return target_; }

private:
    // Points target_ at this frame's pixels; false when there are none.
    bool acquire();

    SDL_Window* window_ = nullptr;
    SDL_Surface* shown_ = nullptr;   // the window's surface the pixels went to last
    SDL_Surface* memory_ = nullptr;  // own pixels: offscreen, or a window whose format differs
    raster::Target target_;
    raster::Rect area_;
    SDL_Rect dirty_{0, 0, 0, 0};  // drawn since the last present
    bool kept_ = false;
    std::vector<raster::Vertex> vertices_;
    std::vector<std::uint32_t> layer_;  // the still part of the frame, target_'s size
    int layer_w_ = 0, layer_h_ = 0;
    bool layer_kept_ = false;
    bool moving_ = false;
    // A moving picture lands within an eighth of a pixel of its place: a copy for each
    // quarter pixel it lands on (16 at most, 1.9 MB for a dragged piece).
    raster::Resampled resampled_{std::size_t{4} << 20, 4};
};

}  // namespace sp::sdl
