#include "command_line.h"

#include <cmath>

namespace {
bool to_number(const std::string& s, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}
}  // namespace

const char* usage_text() {
    return "usage: shapeplay [options]\n"
           "  --fullscreen            start full screen (F11 toggles)\n"
           "  --mute                  no sound (M toggles)\n"
           "  --no-hints              never show a child who stops what to do\n"
           "  --ads test              show calm placeholder adverts, to see their cadence\n"
           "  --screenshot FILE --at S  save the window after S seconds of play, then quit\n"
           "  --trace                 print the game's events as it plays (one JSON line each)\n"
           "  --headless --script FILE  run without a window from a command script ('-': stdin)\n"
           "  --seed N                seed for every random choice\n"
           "  --screen WxH            screen size for headless runs (default 1920x1080)\n"
           "  --fps F                 headless frames per second (default 60)\n"
           "  --scene NAME            start in another scene (after the start-up scene)\n"
           "  --scene-dir DIR         read scene files from DIR\n"
           "  --assets DIR            read pictures and sounds from DIR\n"
           "  --version, --help\n";
}

std::optional<std::string> parse_command_line(const std::vector<std::string>& args, CommandLine& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return a + " needs a value";
            v = args[++i];
            return std::nullopt;
        };
        std::string v;
        if (a == "--headless") out.headless = true;
        else if (a == "--fullscreen") out.fullscreen = true;
        else if (a == "--mute") out.mute = true;
        else if (a == "--no-hints") out.no_hints = true;
        else if (a == "--trace") out.trace = true;
        else if (a == "--help" || a == "-h") out.help = true;
        else if (a == "--version") out.version = true;
        else if (a == "--script") {
            if (auto e = value(v)) return e;
            out.script = v;
        } else if (a == "--seed") {
            if (auto e = value(v)) return e;
            double n;
            if (!to_number(v, n) || n < 0 || n != std::floor(n) || n > 1e18) return "--seed takes a whole number, not '" + v + "'";
            out.seed = static_cast<std::uint64_t>(n);
            out.seed_given = true;
        } else if (a == "--screen") {
            if (auto e = value(v)) return e;
            auto x = v.find('x');
            double w, h;
            if (x == std::string::npos || !to_number(v.substr(0, x), w) || !to_number(v.substr(x + 1), h) || w < 16 ||
                h < 16 || w > 16384 || h > 16384 || w != std::floor(w) || h != std::floor(h))
                return "--screen takes WIDTHxHEIGHT in pixels (16 to 16384), not '" + v + "'";
            out.width = static_cast<int>(w);
            out.height = static_cast<int>(h);
        } else if (a == "--fps") {
            if (auto e = value(v)) return e;
            double f;
            if (!to_number(v, f) || f < 1 || f > 1000) return "--fps takes a number from 1 to 1000, not '" + v + "'";
            out.fps = static_cast<float>(f);
        } else if (a == "--assets") {
            if (auto e = value(v)) return e;
            out.assets = v;
        } else if (a == "--scene-dir") {
            if (auto e = value(v)) return e;
            out.scene_dir = v;
        } else if (a == "--scene") {
            if (auto e = value(v)) return e;
            out.scene = v;
        } else if (a == "--ads") {
            if (auto e = value(v)) return e;
            if (v == "test") out.test_ads = true;
            else if (v != "none") return "--ads takes 'test' or 'none', not '" + v + "'";
        } else if (a == "--screenshot") {
            if (auto e = value(v)) return e;
            out.screenshot = v;
        } else if (a == "--at") {
            if (auto e = value(v)) return e;
            if (!to_number(v, out.screenshot_at) || out.screenshot_at < 0 || out.screenshot_at > 3600)
                return "--at takes seconds from 0 to 3600, not '" + v + "'";
        } else {
            return "unknown option '" + a + "'";
        }
    }
    if (out.headless && !out.script) return "--headless needs --script FILE (or --script - for standard input)";
    if (!out.headless && out.script) return "--script needs --headless";
    if (out.screenshot && out.headless) return "--screenshot is for windowed runs; scripts use the 'screenshot' command";
    if (out.trace && out.headless) return "--trace is for windowed runs; headless runs always print their trace";
    return std::nullopt;
}
