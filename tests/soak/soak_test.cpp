// Hours of a toddler's play, compressed: random touches, drags and releases in every
// scene, leaving and coming back as a child does (the home button, the menu's own
// buttons, or straight back to the menu). Nothing may crash or trip a sanitizer, and
// the live objects, tweens, routines and pending calls must stay bounded — in
// particular, coming back to the menu must always find the same number of objects.
//
// SHAPEPLAY_SOAK_SCALE=0.05 runs a twentieth of the game time (for a quick look).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/headless/headless_game.h"
#include "platform/tween/tween.h"

namespace {

const char* const kMenu = "InitialisingScene";

// What a scene may hold at most at any frame: well above what play needs (see the
// peaks this test prints), low enough that anything that grows with play trips it
// within a visit or two. Trivia's trolley starts a routine every frame of its
// drive-away (some 280 at once), which sets the routine bound.
struct Bounds {
    std::size_t objects, tweens, routines, calls;
};
constexpr Bounds kBounds{300, 100, 400, 50};

struct Peak {
    std::size_t objects = 0, tweens = 0, routines = 0, calls = 0;
    double seconds = 0;
    int visits = 0;
    long long sounds = 0;  // clips started: the play really reached the game
};

struct SoakCase {
    const char* name;
    std::uint64_t seed;
    double game_hours;
    std::vector<std::string> scenes;  // the activities this child keeps going back to
};

double scale() {
    const char* s = std::getenv("SHAPEPLAY_SOAK_SCALE");
    if (!s) return 1.0;
    double v = std::atof(s);
    return v > 0 ? v : 1.0;
}

const std::vector<std::string> kPuzzlesA = {"Puzzle_Circle", "Puzzle_Crescent", "Puzzle_Diamond", "Puzzle_Heart",
                                            "Puzzle_Hexagon"};
const std::vector<std::string> kPuzzlesB = {"Puzzle_Oval", "Puzzle_Rectangle", "Puzzle_Square", "Puzzle_Star"};
const std::vector<std::string> kEverything = {"LearnShapes",     "SortItOut",        "Triva",
                                              "Puzzle_Circle",   "Puzzle_Crescent",  "Puzzle_Diamond",
                                              "Puzzle_Heart",    "Puzzle_Hexagon",   "Puzzle_Oval",
                                              "Puzzle_Rectangle", "Puzzle_Square",   "Puzzle_Star"};

// Thirty hours of game time in all, in pieces that `ctest -j` runs side by side.
const std::vector<SoakCase> kCases = {
    {"Learn_11", 11, 2.5, {"LearnShapes"}},      {"Learn_21", 21, 2.5, {"LearnShapes"}},
    {"Sort_12", 12, 2.5, {"SortItOut"}},         {"Sort_22", 22, 2.5, {"SortItOut"}},
    {"Trivia_13", 13, 2.5, {"Triva"}},           {"Trivia_23", 23, 2.5, {"Triva"}},
    {"PuzzlesA_14", 14, 2.5, kPuzzlesA},         {"PuzzlesA_24", 24, 2.5, kPuzzlesA},
    {"PuzzlesB_15", 15, 2.5, kPuzzlesB},         {"PuzzlesB_25", 25, 2.5, kPuzzlesB},
    {"Everything_16", 16, 2.5, kEverything},     {"Everything_26", 26, 2.5, kEverything},
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.name; }

class Soak : public ::testing::TestWithParam<SoakCase> {
protected:
    void SetUp() override {
        const SoakCase& c = GetParam();
        rng_.seed(c.seed);
        relaunch();
    }

    void TearDown() override {
        if (HasFailure())
            std::fprintf(stderr, "[ seed ] %llu (scene %s, game time %.0f s)\n",
                         static_cast<unsigned long long>(GetParam().seed), scene().c_str(), played_);
        game_.reset();
    }

    // A fresh launch, as after the app was closed (the quit button's grown-up hold).
    void relaunch() {
        sp::headless::Options o;
        o.asset_root = SHAPEPLAY_ASSET_DIR;
        o.seed = GetParam().seed + 1000 * static_cast<std::uint64_t>(launches_);
        ++launches_;
        game_.reset();
        game_ = std::make_unique<sp::headless::HeadlessGame>(o);
        ASSERT_FALSE(game_->error()) << *game_->error();
        auto err = game_->start(kMenu);
        ASSERT_FALSE(err) << *err;
    }

    const std::string& scene() { return game_->engine().active_scene(); }

    // Runs frames one at a time, watching the bookkeeping after each; every second the
    // trace is read. When the monkey wanders off to another scene, half the time it is
    // taken back to the target, as a parent would.
    void play(double seconds, bool with_monkey, const std::string& target = "") {
        const float dt = game_->frame_duration();
        const int frames = static_cast<int>(std::llround(seconds / dt));
        const int per_second = static_cast<int>(std::llround(1.0 / dt));
        for (int f = 0; f < frames && !HasFatalFailure(); ++f) {
            if (with_monkey) game_->monkey(dt);
            else game_->run_frames(1);
            played_ += dt;
            if (game_->engine().quit_requested()) {
                ++quits_;
                frames_ += game_->engine().frame();
                relaunch();
                continue;
            }
            sample();
            if ((f + 1) % per_second == 0 || f + 1 == frames) {
                drain_events();
                if (!target.empty() && scene() != target && !game_->engine().load_pending() && pick(2) == 0)
                    game_->engine().load_scene(target);
            }
        }
    }

    void sample() {
        sp::Engine& e = game_->engine();
        const std::string& name = e.active_scene();
        if (name != last_scene_) {
            last_scene_ = name;
            ++peaks_[name].visits;
        }
        Peak& p = peaks_[name];
        std::size_t objects = e.object_count(), routines = e.routine_count(), calls = e.pending_call_count();
        std::size_t tweens = static_cast<std::size_t>(std::max(0, sp::tween::running_total()));
        p.objects = std::max(p.objects, objects);
        p.tweens = std::max(p.tweens, tweens);
        p.routines = std::max(p.routines, routines);
        p.calls = std::max(p.calls, calls);
        p.seconds += game_->frame_duration();
        ASSERT_LE(objects, kBounds.objects) << "live objects in " << name;
        ASSERT_LE(tweens, kBounds.tweens) << "running tweens in " << name;
        ASSERT_LE(routines, kBounds.routines) << "routines in " << name;
        ASSERT_LE(calls, kBounds.calls) << "pending calls in " << name;
    }

    // Scene loads must never fail; stale-handle warnings are allowed (the engine makes
    // them harmless) but listed once each.
    void drain_events() {
        Peak& p = peaks_[scene()];
        for (const auto& ev : game_->events()) {
            std::string kind = ev.value("event", "");
            if (kind == "clip") ++p.sounds;
            if (kind == "error") ADD_FAILURE() << "error event: " << ev.dump();
            if (kind == "warning") {
                std::string text = ev.value("text", "");
                EXPECT_EQ(text.find("not loaded"), std::string::npos) << text;
                if (warnings_.insert(text).second && warnings_.size() <= 20)
                    std::printf("soak warning (%s): %s\n", scene().c_str(), text.c_str());
            }
        }
        game_->clear_events();
    }

    // Back on the menu after everything has settled, the world must be what it was the
    // first time: anything left over from the visits would show here.
    void check_menu_settled() {
        if (scene() != kMenu) return;
        play(3.0, false);
        if (scene() != kMenu) return;
        std::size_t n = game_->engine().object_count(), r = game_->engine().routine_count();
        if (!menu_objects_) menu_objects_ = n;
        if (!menu_routines_) menu_routines_ = r;
        EXPECT_EQ(n, *menu_objects_) << "objects on the settled menu after " << played_ << " s of play";
        EXPECT_EQ(r, *menu_routines_) << "routines on the settled menu after " << played_ << " s of play";
    }

    // Leaves the current activity as a child would.
    void go_home() {
        int how = pick(10);
        if (how < 6) {
            std::string err;
            sp::ObjectRef home = game_->object("HomeButton", &err);
            if (home.alive() && game_->tap(home)) {
                play(3.0, false);  // the home button may fade out first
                if (scene() == kMenu) return;
            }
        }
        game_->engine().load_scene(kMenu);
        play(1.0, false);
    }

    // Opens the next activity: through the menu's own button when it has one for it,
    // else directly (as the puzzle arrows or a relaunch would).
    void open(const std::string& target) {
        static const std::map<std::string, std::string> menu_button = {
            {"LearnShapes", "LearnButton"}, {"SortItOut", "SortButton"}, {"Triva", "TriviaButton"}};
        if (scene() == kMenu && pick(2) == 0) {
            auto it = menu_button.find(target);
            bool puzzle = target.rfind("Puzzle_", 0) == 0;
            std::string button = it != menu_button.end() ? it->second : puzzle ? "PuzzleButton" : "";
            sp::ObjectRef b = button.empty() ? sp::ObjectRef{} : game_->object(button);
            if (b.alive() && game_->tap(b)) {
                play(3.0, false);
                if (scene() != kMenu) return;
            }
        }
        // The parent steps in only once the child's finger is off the screen: a touch
        // still being played out would tap a menu button over the parent's load.
        while (game_->scheduled_input_frames() > 0 && !HasFatalFailure()) play(game_->frame_duration(), false);
        game_->engine().load_scene(target);
        play(1.0, false);
        EXPECT_EQ(scene(), target);
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void report() const {
        std::printf("soak %s seed %llu: %.2f h of game time, %llu frames, %d launches, %d quits\n", GetParam().name,
                    static_cast<unsigned long long>(GetParam().seed), played_ / 3600,
                    static_cast<unsigned long long>(frames_ + game_->engine().frame()), launches_, quits_);
        std::printf("soak %-18s %6s %8s %7s %7s %8s %6s %7s\n", "scene", "visits", "seconds", "sounds", "objects",
                    "tweens", "routines", "calls");
        for (const auto& [name, p] : peaks_)
            std::printf("soak %-18s %6d %8.0f %7lld %7zu %8zu %6zu %7zu\n", name.c_str(), p.visits, p.seconds, p.sounds,
                        p.objects, p.tweens, p.routines, p.calls);
    }

    std::unique_ptr<sp::headless::HeadlessGame> game_;
    std::mt19937_64 rng_;
    std::map<std::string, Peak> peaks_;
    std::set<std::string> warnings_;
    std::string last_scene_;
    std::optional<std::size_t> menu_objects_, menu_routines_;
    double played_ = 0;
    std::uint64_t frames_ = 0;
    int launches_ = 0, quits_ = 0;
};

TEST_P(Soak, PlaysForHoursWithinBounds) {
    const SoakCase& c = GetParam();
    const double total = c.game_hours * 3600 * scale();
    while (played_ < total && !HasFatalFailure()) {
        const std::string& target = c.scenes[static_cast<std::size_t>(pick(static_cast<int>(c.scenes.size())))];
        open(target);
        if (HasFatalFailure()) break;
        // A visit: mostly a minute or two, sometimes a long stay.
        double stay = pick(8) == 0 ? 300 + pick(600) : 20 + pick(160);
        play(stay, true, target);
        if (HasFatalFailure()) break;
        if (scene() != kMenu) go_home();
        check_menu_settled();
        play(5 + pick(25), true);  // poking at the menu between activities
        if (scene() != kMenu) go_home();  // the monkey may have opened an activity
    }
    report();
}

INSTANTIATE_TEST_SUITE_P(Scenes, Soak, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoakCase>& i) { return std::string(i.param.name); });

}  // namespace
