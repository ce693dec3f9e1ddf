#pragma once
// Shared set-up for the window backend tests: the dummy video and audio drivers (set
// before any SDL_Init), the fixture assets and pixel reading.
#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace sdltest {

std::filesystem::path fixtures();  // tests/fixtures/sdl
// A copy of the fixtures whose manifest names only files that are there and sound (a
// window run refuses to start with a named file missing or damaged).
std::filesystem::path intact_fixtures();
std::filesystem::path temp_file(const std::string& name);

// A platform on the fixture assets with the screen laid out at w x h.
std::unique_ptr<sp::Platform> make_platform(int w = 640, int h = 360, bool test_ads = false);

struct Rgb {
    int r = 0, g = 0, b = 0;
};
// Pixels of a PNG file, read back through SDL_image.
class Picture {
public:
    explicit Picture(const std::filesystem::path& png);
    ~Picture();
    bool ok() const { return s_ != nullptr; }
    int width() const;
    int height() const;
    Rgb at(int x, int y) const;

private:
    SDL_Surface* s_ = nullptr;
};

// "(r, g, b)" for failure messages.
std::string show(Rgb c);
bool near(Rgb a, Rgb b, int tolerance);

}  // namespace sdltest
