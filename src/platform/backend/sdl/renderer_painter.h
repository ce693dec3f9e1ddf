#pragma once
// Drawing with an SDL renderer: the GPU's way, and SDL's software renderer on a memory
// surface. The frame is kept in a target texture so that a partial redraw can build
// on the last frame (the output itself is double-buffered and lost at every present).
#include "platform/backend/sdl/painter.h"

namespace sp::sdl {

class RendererPainter : public Painter {
public:
    explicit RendererPainter(SDL_Renderer* renderer);  // not owned
    ~RendererPainter() override;
    RendererPainter(const RendererPainter&) = delete;
    RendererPainter& operator=(const RendererPainter&) = delete;

    std::string name() const override;
    bool vsync() const override;
    SDL_Point output_size() override;
    std::unique_ptr<Picture> make_picture(SDL_Surface* s) override;

    // The frame's three shader programs (plain colour; pictures of the frame's own
    // pixel format, and of the other), each linked by drawing into a small texture.
    bool warm_up(int step) override;
    bool keeps_frame() override;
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
    void geometry(const Picture* p, const SDL_Vertex* v, int vertex_count, const int* idx, int index_count) override;

    SDL_Renderer* sdl() const { return renderer_; }

protected:
    // Frees the kept frame and layer (before the renderer goes).
    void release_frame();

private:
    SDL_Renderer* renderer_;
    SDL_Texture* frame_ = nullptr;
    SDL_Point frame_size_{0, 0};
    bool frame_kept_ = false;  // frame_ holds the last frame
    bool direct_ = true;       // this frame goes straight to the output
    SDL_Rect area_{0, 0, 0, 0};
    bool whole_ = true;
    SDL_Texture* layer_ = nullptr;  // a render target of the output's size
    SDL_Point layer_size_{0, 0};
    bool layer_kept_ = false;
    bool layer_refused_ = false;
};

}  // namespace sp::sdl
