// The floor: what a bare SDL program needs to show pictures in a window, to hold the
// game's start against. It opens a window and paints one PNG on the window's own
// pixels; a press paints a second picture, read once the first was shown (the
// quickest answer a program can give); the release reads and paints a third (a new
// screen opened by the tap, as an activity opens from the menu).
//   floor FIRST.png PRESSED.png OPENED.png [WIDTHxHEIGHT, default 1024x640]
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

namespace {

SDL_Surface* read(const char* file) {
    SDL_Surface* s = IMG_Load(file);
    if (!s) std::fprintf(stderr, "floor: cannot read %s: %s\n", file, IMG_GetError());
    return s;
}

bool paint(SDL_Window* window, SDL_Surface* picture) {
    SDL_Surface* pixels = SDL_GetWindowSurface(window);
    bool ok = picture && pixels && SDL_BlitScaled(picture, nullptr, pixels, nullptr) == 0 &&
              SDL_UpdateWindowSurface(window) == 0;
    if (!ok) std::fprintf(stderr, "floor: cannot paint: %s\n", SDL_GetError());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: floor FIRST.png PRESSED.png OPENED.png [WIDTHxHEIGHT]\n");
        return 2;
    }
    int w = 1024, h = 640;
    if (argc > 4 && std::sscanf(argv[4], "%dx%d", &w, &h) != 2) return 2;
    // The window's pixels in memory, as the game draws without a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    SDL_Surface* shown = window ? read(argv[1]) : nullptr;
    if (!paint(window, shown)) return 1;
    SDL_Surface* pressed = read(argv[2]);
    if (!pressed) return 1;
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        bool again = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED;
        if (e.type == SDL_QUIT) break;
        SDL_Surface* replaced = nullptr;
        if (e.type == SDL_MOUSEBUTTONDOWN && shown != pressed) {
            replaced = shown;
            shown = pressed;
            again = true;
        } else if (e.type == SDL_MOUSEBUTTONUP) {
            if (shown != pressed) replaced = shown;
            shown = read(argv[3]);
            again = true;
        }
        if (again && !paint(window, shown)) return 1;
        SDL_FreeSurface(replaced);  // after the paint, which is what is timed
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
