// Fuzzes the script runner: its word splitter and every command, against a fresh
// headless game on the fixture scene per input. Time is clamped so that one input
// costs at most a few seconds of game time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/headless/headless_game.h"
#include "platform/backend/headless/script_runner.h"

namespace {

constexpr double kMaxSeconds = 2.0;     // per wait, monkey or drag
constexpr int kMaxFrames = 120;         // per frames command
constexpr std::uint64_t kFrameBudget = 900;  // per input
constexpr int kMaxCommands = 64;

void clamp_number(std::string& word, double cap) {
    try {
        std::size_t used = 0;
        double v = std::stod(word, &used);
        if (used == word.size() && std::isfinite(v) && v > cap) word = std::to_string(cap);
    } catch (...) {
    }
}

}  // namespace

int fuzz_script_runner(const std::uint8_t* data, std::size_t size) {
    sp::headless::Options o;
    o.asset_root = SHAPEPLAY_FUZZ_FIXTURES "/assets";
    o.scene_dir = SHAPEPLAY_FUZZ_FIXTURES "/scenes";
    o.seed = size;
    sp::headless::HeadlessGame game(o);
    if (game.error() || game.start("runner_demo")) std::abort();

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int commands = 0;
    while (std::getline(in, line) && commands < kMaxCommands && game.engine().frame() < kFrameBudget &&
           !game.engine().quit_requested()) {
        std::string error;
        auto words = sp::headless::split_command(line, &error);
        if (!words) {
            if (error.empty()) std::abort();  // a refusal always says why
            continue;
        }
        if (words->empty()) continue;
        ++commands;
        std::vector<std::string>& w = *words;
        if ((w[0] == "wait" || w[0] == "monkey") && w.size() == 2) clamp_number(w[1], kMaxSeconds);
        if (w[0] == "frames" && w.size() == 2) clamp_number(w[1], kMaxFrames);
        if (w[0] == "drag" && w.size() == 4) clamp_number(w[3], kMaxSeconds);
        if (!sp::headless::run_command(game, w, &error) && error.empty()) std::abort();
        game.clear_events();
    }
    // Whatever pointer input is still scheduled runs too (a drag's release, say).
    game.run_frames(static_cast<int>(std::min<std::size_t>(game.scheduled_input_frames(), 300)));
    return 0;
}

#ifdef SHAPEPLAY_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzz_script_runner(data, size); }
#endif
