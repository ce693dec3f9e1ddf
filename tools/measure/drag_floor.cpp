// The floor for a dragged frame: a bare SDL program that drags one picture over a
// background on the window's own pixels, as little as a program can do for it. Each
// frame puts the background back under where the picture was and is, blends the
// picture at its new place and sends that rectangle to the display. The pictures are
// read and sized once before the drag; dragged_frame() is what callgrind counts
// (tools/measure/drag_cost.py).
//   drag_floor BACKGROUND.png PICTURE.png PW PH X Y RADIUS SKIP FRAMES [WIDTHxHEIGHT, default 1024x640]
// The picture is PW x PH pixels, dragged in a circle of RADIUS about (X - RADIUS, Y)
// from its SKIP-th step on, as drag_cost drags the game's piece.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Run {
    SDL_Window* window;
    SDL_Surface* background;
    SDL_Surface* picture;
    SDL_Rect was;
};

SDL_Surface* read_sized(const char* file, int w, int h, Uint32 format) {
    SDL_Surface* s = IMG_Load(file);
    if (!s) {
        std::fprintf(stderr, "drag_floor: cannot read %s: %s\n", file, IMG_GetError());
        return nullptr;
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    if (!out || SDL_BlitScaled(s, nullptr, out, nullptr) != 0) {
        std::fprintf(stderr, "drag_floor: cannot size %s: %s\n", file, SDL_GetError());
        return nullptr;
    }
    SDL_FreeSurface(s);
    return out;
}

}  // namespace

extern "C" __attribute__((noinline)) void dragged_frame(Run& r, int x, int y) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_Surface* pixels = SDL_GetWindowSurface(r.window);
    SDL_Rect now{x - r.picture->w / 2, y - r.picture->h / 2, r.picture->w, r.picture->h}, dirty;
    SDL_UnionRect(&r.was, &now, &dirty);
    SDL_Rect to = dirty;
    SDL_BlitSurface(r.background, &dirty, pixels, &to);
    to = now;
    SDL_BlitSurface(r.picture, nullptr, pixels, &to);
    SDL_UpdateWindowSurfaceRects(r.window, &dirty, 1);
    r.was = now;
}

int main(int argc, char** argv) {
    if (argc < 10) {
        std::fprintf(stderr, "usage: drag_floor BACKGROUND.png PICTURE.png PW PH X Y RADIUS SKIP FRAMES [WIDTHxHEIGHT]\n");
        return 2;
    }
    const int pw = std::atoi(argv[3]), ph = std::atoi(argv[4]), skip = std::atoi(argv[8]), frames = std::atoi(argv[9]);
    const float x = std::strtof(argv[5], nullptr), y = std::strtof(argv[6], nullptr),
                radius = std::strtof(argv[7], nullptr);
    int w = 1024, h = 640;
    if ((argc > 10 && std::sscanf(argv[10], "%dx%d", &w, &h) != 2) || pw < 1 || ph < 1 || frames < 1) return 2;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "drag_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("drag_floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    SDL_Surface* pixels = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!pixels) {
        std::fprintf(stderr, "drag_floor: %s\n", SDL_GetError());
        return 1;
    }
    Run r{window, read_sized(argv[1], w, h, pixels->format->format),
          read_sized(argv[2], pw, ph, SDL_PIXELFORMAT_ARGB8888), {0, 0, 0, 0}};
    if (!r.background || !r.picture) return 1;
    SDL_SetSurfaceBlendMode(r.picture, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(r.background, nullptr, pixels, nullptr);
    SDL_UpdateWindowSurface(window);
    for (int i = 0; i < frames; ++i) {
        const float a = static_cast<float>(i + skip) * 0.05f;
        dragged_frame(r, static_cast<int>(std::lround(x + radius * (std::cos(a) - 1))),
                      static_cast<int>(std::lround(y + radius * std::sin(a))));
    }
    SDL_FreeSurface(r.picture);
    SDL_FreeSurface(r.background);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
