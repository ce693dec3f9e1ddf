// A broken asset folder, through the real binary: a missing or damaged picture, sound
// or manifest must give one clear message naming the file and exit status 1 — never a
// crash, a hang or a sanitizer report. Each case runs on a copy of the built assets,
// with the one fault put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using testbin::Outcome;
using testbin::quote;
using testbin::slurp;

class BrokenAssets : public ::testing::Test {
protected:
    void SetUp() override {
        copy_ = std::make_unique<testbin::AssetCopy>();
        work_ = copy_->work();
        assets_ = copy_->assets();
        manifest_ = nlohmann::json::parse(slurp(assets_ / "manifest.json"));
    }
    void TearDown() override { copy_.reset(); }

    // The file of a sprite or clip, as the manifest names it.
    fs::path file_of(const char* kind, const std::string& id) {
        return assets_ / manifest_.at(kind).at(id).at("file").get<std::string>();
    }
    // The files the window reads a sprite from: its prepared copies, where it has them.
    std::vector<fs::path> drawn_files_of(const std::string& id) {
        const auto& sprite = manifest_.at("sprites").at(id);
        if (!sprite.contains("levels")) return {file_of("sprites", id)};
        std::vector<fs::path> out;
        for (const auto& l : sprite.at("levels"))
            out.push_back(assets_ / "prepared" / id /
                          (std::to_string(l.at(0).get<int>()) + "x" + std::to_string(l.at(1).get<int>()) + ".png"));
        return out;
    }
    void remove(const fs::path& p) { fs::remove(p); }
    void overwrite(const fs::path& p, const std::string& bytes) { copy_->overwrite(p, bytes); }
    // The first n bytes of the real file (a download cut short).
    void truncate(const fs::path& p, std::size_t n) {
        std::string bytes = slurp(p);
        overwrite(p, bytes.substr(0, n));
    }
    void write_manifest(const std::string& text) { overwrite(assets_ / "manifest.json", text); }

    // The windowed game on the dummy video driver: a screenshot after half a second of
    // play, then exit.
    Outcome window(const std::string& extra = "") {
        return run("SDL_VIDEODRIVER=dummy " + quote(SHAPEPLAY_BINARY) + " --assets " +
                   quote(assets_.string()) + " --screenshot " + quote((work_ / "shot.png").string()) + " --at 0.5 " +
                   extra);
    }
    Outcome headless(const std::string& script) {
        std::ofstream(work_ / "script.txt") << script;
        return run(quote(SHAPEPLAY_BINARY) + " --headless --script " + quote((work_ / "script.txt").string()) +
                   " --assets " + quote(assets_.string()));
    }
    Outcome run(const std::string& command, const fs::path& dir = "/") {
        return testbin::run(command, work_ / "output.txt", dir);
    }

    // Exit status 1, one "shapeplay:" line (or, from the runner, one "error" event)
    // naming the file, nothing from a sanitizer.
    void expect_clear_failure(const Outcome& r, const fs::path& file) {
        EXPECT_EQ(r.status, 1) << r.output;
        bool named = false, named_in_event = false;
        const int events = testbin::error_events(r.output, file.string(), &named_in_event);
        EXPECT_EQ(testbin::error_lines(r.output, file.string(), &named) + events, 1)
            << "one error from the game (warnings aside):\n" << r.output;
        named = named || named_in_event;
        EXPECT_TRUE(named) << "the message names " << file << ":\n" << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
    }

    std::unique_ptr<testbin::AssetCopy> copy_;
    fs::path work_, assets_;
    nlohmann::json manifest_;
};

class PictureFaults : public BrokenAssets {};

TEST_F(PictureFaults, MissingDamagedOrCutShortPictureStopsTheGameWithItsName) {
    struct Case {
        const char* what;
        const char* sprite;
        const char* scene;
        int fault;  // 0 missing, 1 not a picture, 2 cut short
    };
    const Case cases[] = {
        {"missing menu background", "bg/menu", "InitialisingScene", 0},
        {"menu background that is not a picture", "bg/menu", "InitialisingScene", 1},
        {"menu background cut short", "bg/menu", "InitialisingScene", 2},
        {"missing puzzle piece", "puzzles/star_piece1", "Puzzle_Star", 0},
        {"shape picture that is not a picture", "shapes/circle", "LearnShapes", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Every copy the sprite could be drawn from is broken; the message names one.
        std::vector<fs::path> files = drawn_files_of(c.sprite);
        for (const fs::path& file : files) {
            if (c.fault == 0) remove(file);
            if (c.fault == 1) overwrite(file, std::string(600, '\x5a'));
            if (c.fault == 2) truncate(file, std::min<std::size_t>(2000, fs::file_size(file) / 2));
        }
        expect_clear_failure(window(std::string("--scene ") + c.scene), files.size() == 1 ? files[0] : files[0].parent_path());
    }
}

// SDL keeps its error text in a per-thread buffer that only SDL_TLSCleanup() frees on
// threads SDL did not start, such as the picture loader's: a failed picture must not
// leave it for LeakSanitizer to find.
TEST_F(PictureFaults, WindowRunsLeakNothing) {
    Outcome ok = window();
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_EQ(ok.output.find("Sanitizer"), std::string::npos) << ok.output;
    std::vector<fs::path> files = drawn_files_of("bg/menu");
    for (const fs::path& file : files) overwrite(file, std::string(600, '\x5a'));
    expect_clear_failure(window(), files.size() == 1 ? files[0] : files[0].parent_path());
}

TEST_F(BrokenAssets, MissingOrBrokenManifestStopsBothBackendsWithItsName) {
    const fs::path manifest = assets_ / "manifest.json";
    struct Case {
        const char* what;
        std::string text;  // empty: no manifest at all
    };
    const Case cases[] = {
        {"no manifest", ""},
        {"manifest cut short", R"({"sprites": {"bg/menu": {"file": "sprites/bg/me)"},
        {"manifest that is not an object", "[1, 2, 3]"},
        {"the menu's background without a file", [this] {
             nlohmann::json m = manifest_;
             m["sprites"]["bg/menu"].erase("file");
             return m.dump(1);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text.empty()) remove(manifest);
        else write_manifest(c.text);
        expect_clear_failure(window(), manifest);
        expect_clear_failure(headless("wait 0.5\n"), manifest);
    }
}

// An entry's files are checked when a scene first asks for it: a file the manifest names
// but no scene on the way uses stops nothing; the scene that uses it stops the game
// before it shows, naming the file and the entry.
TEST_F(BrokenAssets, AFileThatIsNotThereStopsTheGameWhereItIsAskedFor) {
    fs::path file = file_of("sprites", "puzzles/star_piece1");
    remove(file);
    Outcome menu = window();
    EXPECT_EQ(menu.status, 0) << "the menu does not show it:\n" << menu.output;
    Outcome puzzle = window("--scene Puzzle_Star");
    expect_clear_failure(puzzle, file);
    EXPECT_NE(puzzle.output.find("sprite 'puzzles/star_piece1'"), std::string::npos) << puzzle.output;

    // The runner reads no files; a broken entry stops it where a scene asks for it.
    nlohmann::json m = manifest_;
    m["sprites"]["puzzles/star_piece1"]["pixels"] = "many";
    write_manifest(m.dump(1));
    Outcome played = headless("wait 0.5\n");
    EXPECT_EQ(played.status, 0) << played.output;
    Outcome loaded = headless("wait 0.1\nload Puzzle_Star\nwait 0.1\n");
    EXPECT_EQ(loaded.status, 2) << loaded.output;
    EXPECT_NE(loaded.output.find(R"("event":"error","line":3)"), std::string::npos) << loaded.output;
    EXPECT_NE(loaded.output.find("sprite 'puzzles/star_piece1': \\\"pixels\\\" must be"), std::string::npos)
        << loaded.output;
}

TEST_F(BrokenAssets, MissingOrDamagedSoundStopsTheGameWithItsName) {
    // The menu's click sounds at once, well before the screenshot.
    fs::path file = file_of("clips", "ui/click");
    remove(file);
    expect_clear_failure(window(), file);
    overwrite(file, std::string(800, '\x11'));
    expect_clear_failure(window(), file);
}

// With a relative --assets folder the message names the folder twice
// ("assets/assets/sprites/bg/menu.png"): picture_file() in texture_cache.cpp puts the
// root in front again when the file (already under the root) does not exist.
TEST_F(BrokenAssets, RelativeAssetFolderNamesTheFileItLookedFor) {
    remove(file_of("sprites", "bg/menu"));
    Outcome r = run("SDL_VIDEODRIVER=dummy " + quote(SHAPEPLAY_BINARY) +
                        " --assets assets --screenshot shot.png --at 0.5",
                    work_);
    expect_clear_failure(r, "assets/sprites/bg/menu.png");
    EXPECT_EQ(r.output.find("assets/assets/"), std::string::npos) << r.output;
}

// The window reaches a scene named with --scene the way the game does, through the
// start-up scene: without it, sort it out and trivia came up empty (no catalogue, no
// shared sound player), each use of the missing pieces a warning.
TEST_F(BrokenAssets, EveryActivityNamedOnTheCommandLineComesUpWhole) {
    for (const char* scene : {"LearnShapes", "SortItOut", "Triva", "Puzzle_Heart"}) {
        SCOPED_TRACE(scene);
        Outcome r = window(std::string("--scene ") + scene);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("warning: operation on"), std::string::npos) << r.output;
    }
}

// In a real window SDL reaches libdbus, whose allocations live as long as the process:
// the test runs suppress that report (tests/lsan.supp) and nothing else.
TEST_F(BrokenAssets, AWindowUnderAnXServerEndsCleanly) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    Outcome r = run("xvfb-run -a -s '-screen 0 1280x800x24' " + quote(SHAPEPLAY_BINARY) + " --assets " +
                    quote(assets_.string()) + " --screenshot " + quote((work_ / "shot.png").string()) + " --at 0.5");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_GT(fs::file_size(work_ / "shot.png"), 1000u);
}

TEST_F(BrokenAssets, IntactCopyStartsAndDrawsTheMenu) {
    Outcome r = window();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GT(fs::file_size(work_ / "shot.png"), 1000u);
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
}

}  // namespace
