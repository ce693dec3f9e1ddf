#include <fstream>
#include <nlohmann/json.hpp>
#include "sdl_test_support.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/render/screen.h"

namespace sdltest {
namespace {

std::filesystem::path temp_dir() {
    return std::filesystem::temp_directory_path() / ("shapeplay_sdl_test_" + std::to_string(getpid()));
}

// Removes the pictures and sounds the tests wrote (SHAPEPLAY_KEEP_TEST_FILES=1 keeps
// them to look at).
class TempFiles : public ::testing::Environment {
public:
    void TearDown() override {
        if (!std::getenv("SHAPEPLAY_KEEP_TEST_FILES")) {
            std::error_code ec;
            std::filesystem::remove_all(temp_dir(), ec);
        }
    }
};

// Before main(): every SDL_Init in these tests must find the headless drivers.
const bool kSetUp = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::AddGlobalTestEnvironment(new TempFiles);
    return true;
}();

}  // namespace

std::filesystem::path fixtures() { return std::filesystem::path(SHAPEPLAY_TEST_FIXTURES) / "sdl"; }

std::filesystem::path intact_fixtures() {
    namespace fs = std::filesystem;
    fs::path dir = temp_dir() / "intact";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fixtures(), dir, fs::copy_options::recursive);
    std::ifstream in(dir / "manifest.json");
    nlohmann::json m = nlohmann::json::parse(in);
    in.close();
    for (const char* kind : {"sprites", "clips"}) {
        if (!m.contains(kind)) continue;
        for (auto it = m[kind].begin(); it != m[kind].end();) {
            if (fs::is_regular_file(dir / it.value()["file"].get<std::string>()) && it.key() != "test/corrupt") ++it;
            else it = m[kind].erase(it);
        }
    }
    std::ofstream(dir / "manifest.json") << m.dump(1);
    return dir;
}

std::filesystem::path temp_file(const std::string& name) {
    auto dir = temp_dir();
    std::filesystem::create_directories(dir);
    return dir / name;
}

std::unique_ptr<sp::Platform> make_platform(int w, int h, bool test_ads) {
    (void)kSetUp;
    sp::screen::set_size(w, h);
    return std::make_unique<sp::Platform>(sp::PlatformOptions{fixtures(), 1, test_ads});
}

Picture::Picture(const std::filesystem::path& png) {
    if (SDL_Surface* raw = IMG_Load(png.string().c_str())) {
        s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
    }
}

Picture::~Picture() {
    if (s_) SDL_FreeSurface(s_);
}

int Picture::width() const { return s_ ? s_->w : 0; }
int Picture::height() const { return s_ ? s_->h : 0; }

Rgb Picture::at(int x, int y) const {
    if (!s_ || x < 0 || y < 0 || x >= s_->w || y >= s_->h) return {-1, -1, -1};
    const auto* p = static_cast<const Uint8*>(s_->pixels) + y * s_->pitch + x * 4;
    return {p[0], p[1], p[2]};
}

std::string show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool near(Rgb a, Rgb b, int t) { return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t; }

}  // namespace sdltest
