// Headless cost of a frame in every scene while a child plays (random taps and drags
// on what can be touched), and the time a requested scene switch takes.
//   frame_cost [seconds of play per scene, default 60]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/backend/headless/headless_game.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> kScenes = {
    "InitialisingScene", "LearnShapes",   "SortItOut",        "Triva",         "Puzzle_Circle",
    "Puzzle_Crescent",   "Puzzle_Diamond", "Puzzle_Heart",    "Puzzle_Hexagon", "Puzzle_Oval",
    "Puzzle_Rectangle",  "Puzzle_Square",  "Puzzle_Star"};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Schedules a touch the way a child makes one: mostly on something touchable.
void poke(sp::headless::HeadlessGame& g, std::mt19937& rng) {
    std::vector<sp::ObjectRef> targets;
    g.engine().for_each_object([&](sp::GameObject& o) {
        if (!o.active_in_hierarchy()) return;
        if (auto c = o.get_component<sp::BoxCollider2D>(); c && c->enabled()) targets.push_back(o.ref());
        else if (auto b = o.get_component<sp::Button>(); b && b->enabled()) targets.push_back(o.ref());
    });
    // Leaving the scene is not part of its cost.
    static const std::vector<std::string> leave = {"HomeButton", "QuitButton", "PlayButton", "LearnButton",
                                                   "SortButton", "TriviaButton", "PuzzleButton", "YesButton"};
    std::erase_if(targets, [](sp::ObjectRef r) { return std::find(leave.begin(), leave.end(), r->name()) != leave.end(); });
    if (targets.empty()) return;
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    sp::ObjectRef a = targets[pick(targets.size())], b = targets[pick(targets.size())];
    if (rng() % 2) g.tap(a);
    else g.drag(a, b, 0.3 + static_cast<double>(rng() % 10) / 10);
}

std::unique_ptr<sp::headless::HeadlessGame> fresh(std::uint64_t seed) {
    auto g = std::make_unique<sp::headless::HeadlessGame>(
        sp::headless::Options{.asset_root = SHAPEPLAY_ASSET_DIR, .seed = seed});
    if (g->error() || g->start("InitialisingScene")) {
        std::fprintf(stderr, "frame_cost: cannot start the game in %s\n", SHAPEPLAY_ASSET_DIR);
        std::exit(1);
    }
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    std::printf("%-18s %9s %9s %9s %11s %8s %6s\n", "scene", "median_us", "p99_us", "max_us", "switch_ms", "frames",
                "loads");
    for (const std::string& scene : kScenes) {
        auto g = fresh(7);
        std::mt19937 rng(11);
        // Scene switch: the frame that applies a requested load, from the menu.
        std::vector<double> switches;
        for (int i = 0; i < 15; ++i) {
            g->engine().load_scene("InitialisingScene");
            g->run_frames(2);
            g->engine().load_scene(scene);
            auto t0 = Clock::now();
            g->run_frames(1);
            switches.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        g->run_seconds(1);
        // Frames while the scene is played; only the frame itself is timed.
        std::vector<double> us;
        int loads = 0;  // frames that ended in a scene load: counted as switches, not frames
        const int frames = static_cast<int>(seconds * 60);
        us.reserve(static_cast<std::size_t>(frames));
        for (int f = 0; f < frames; ++f) {
            if (g->scheduled_input_frames() == 0 && rng() % 20 == 0) poke(*g, rng);
            if (g->engine().active_scene() != scene) {  // a finished level may move on
                g->engine().load_scene(scene);
                g->run_frames(1);
            }
            g->clear_events();
            auto t0 = Clock::now();
            g->run_frames(1);
            double t = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            if (g->events_of("scene").empty()) us.push_back(t);
            else ++loads;
        }
        std::printf("%-18s %9.1f %9.1f %9.1f %11.2f %8zu %6d\n", scene.c_str(), percentile(us, 0.5),
                    percentile(us, 0.99), percentile(us, 1.0), percentile(switches, 0.5), us.size(), loads);
        std::fflush(stdout);
    }
    return 0;
}
