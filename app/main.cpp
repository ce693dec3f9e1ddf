// shapeplay: the game in a window, or headless under the script runner.
#include <cstdio>
#include <new>
#include <random>

#include "command_line.h"
#include "platform/backend/sdl/window_app.h"
#include "platform/core/activity.h"
#include "platform/core/assets.h"
#include "platform/core/message_text.h"
#include "presentation/IdleHint.h"

// The browser build leaves the script runner out: a page plays through its own hooks.
#if !defined(__EMSCRIPTEN__)
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "platform/backend/headless/headless_game.h"
#include "platform/backend/headless/script_runner.h"
#include "platform/backend/sdl/screenshot.h"
#include "platform/core/file_read.h"
#endif

namespace {
const char* const kStartUpScene = "InitialisingScene";

std::filesystem::path executable_path(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(argv0) : self;
}

#if !defined(__EMSCRIPTEN__)
int run_headless(const CommandLine& cl, const std::filesystem::path& assets, std::istream& script) {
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
        sp::print_error(*game.error());
        return 1;
    }
    game.set_echo(stdout);
    // Another start scene is reached as the game would reach it: through the start-up
    // scene, so the catalogue and the shared sound player exist.
    if (game.start_through(kStartUpScene, cl.scene)) return 1;  // the error event names what is wrong
    return sp::headless::run_script(game, script);
}

// The script, opened before anything starts: a wrong path is reported at once. A
// named pipe or a terminal is fine (a run driven by another program).
std::optional<std::string> open_script(const std::string& path, std::ifstream& file) {
    auto why = sp::file_problem(path);
    if (why && *why != "is a named pipe, not a file" && *why != "is a device, not a file")
        return "the script " + path + " " + *why;
    file.open(path);
    if (!file) return "cannot read the script " + path + ": " + std::strerror(errno);
    return std::nullopt;
}
#endif

int run(int argc, char** argv) {
    CommandLine cl;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto err = parse_command_line(args, cl)) {
        sp::print_error(*err);
        std::fputs(usage_text(), stderr);
        return 2;
    }
    if (cl.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (cl.version) {
        std::puts("shapeplay " SHAPEPLAY_VERSION);
        return 0;
    }
    IdleHint::Enabled = !cl.no_hints;
    if (!cl.seed_given) cl.seed = cl.headless ? 1 : std::random_device{}();
    std::filesystem::path assets =
        sp::find_asset_root(executable_path(argv[0]), cl.assets, SHAPEPLAY_ASSETS_FROM_BINARY);
    if (cl.headless) {
#if defined(__EMSCRIPTEN__)
        std::fputs("shapeplay: the browser version has no headless runner\n", stderr);
        return 2;
#else
        std::ifstream file;
        if (*cl.script != "-")
            if (auto err = open_script(*cl.script, file)) {
                sp::print_error(*err);
                return 2;
            }
        return run_headless(cl, assets, *cl.script == "-" ? static_cast<std::istream&>(std::cin) : file);
#endif
    }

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
    w.trace = cl.trace;
    // The scenes are framed for screens from 4:3 (tablets) to 2.4:1 (long phones).
    w.min_aspect = 4.0f / 3.0f;
    w.max_aspect = 2.4f;
    return sp::run_window(w);
}

}  // namespace

int main(int argc, char** argv) {
    // Out of memory while loading or playing: one message and a clean exit status,
    // not an abort from an exception nobody catches.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc& e) {
        try {
            sp::print_error(sp::out_of_memory_message(e));
        } catch (...) {
            std::fputs("shapeplay: ran out of memory\n", stderr);  // too little even to say more
        }
    } catch (const std::exception& e) {
        sp::print_error(e.what());
    }
    return 1;
}
