// shapeplay: the game in a window, or headless under the script runner.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>

#include "command_line.h"
#include "platform/backend/headless/headless_game.h"
#include "platform/backend/headless/script_runner.h"
#include "platform/backend/sdl/screenshot.h"
#include "platform/backend/sdl/window_app.h"
#include "platform/core/assets.h"

namespace {
const char* const kStartUpScene = "InitialisingScene";

std::filesystem::path executable_path(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(argv0) : self;
}

int run_headless(const CommandLine& cl, const std::filesystem::path& assets) {
    sp::headless::Options o;
    o.asset_root = assets;
    o.scene_dir = cl.scene_dir;
    o.seed = cl.seed;
    o.fps = cl.fps;
    if (cl.width) {
        o.screen_width = cl.width;
        o.screen_height = cl.height;
    }
    o.test_ads = cl.test_ads;
    sp::headless::set_screenshot_function([](sp::Engine& e, const std::filesystem::path& png, int w, int h) {
        return sp::render_screenshot(e, png, w, h);
    });
    sp::headless::HeadlessGame game(o);
    if (game.error()) {
        std::fprintf(stderr, "shapeplay: %s\n", game.error()->c_str());
        return 1;
    }
    game.set_echo(stdout);
    // Another start scene is reached as the game would reach it: through the start-up
    // scene, so the catalogue and the shared sound player exist.
    if (game.start_through(kStartUpScene, cl.scene)) return 1;  // the error event names what is wrong
    if (*cl.script == "-") return sp::headless::run_script(game, std::cin);
    std::ifstream in(*cl.script);
    if (!in) {
        std::fprintf(stderr, "shapeplay: cannot read the script %s\n", cl.script->c_str());
        return 2;
    }
    return sp::headless::run_script(game, in);
}
}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto err = parse_command_line(args, cl)) {
        std::fprintf(stderr, "shapeplay: %s\n%s", err->c_str(), usage_text());
        return 2;
    }
    if (cl.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (cl.version) {
        std::puts("shapeplay 0.1.0");
        return 0;
    }
    if (!cl.seed_given) cl.seed = cl.headless ? 1 : std::random_device{}();
    std::filesystem::path assets = sp::find_asset_root(executable_path(argv[0]), cl.assets);
    if (cl.headless) return run_headless(cl, assets);

    sp::WindowOptions w;
    w.asset_root = assets;
    w.start_scene = cl.scene;
    w.boot_scene = kStartUpScene;
    w.fullscreen = cl.fullscreen;
    w.mute = cl.mute;
    w.test_ads = cl.test_ads;
    w.seed = cl.seed;
    w.screenshot = cl.screenshot;
    w.screenshot_at = cl.screenshot_at;
    w.width = cl.width;
    w.height = cl.height;
    w.scene_dir = cl.scene_dir;
    return sp::run_window(w);
}
