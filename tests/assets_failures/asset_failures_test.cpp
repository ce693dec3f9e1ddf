// A broken asset folder, through the real binary: a missing or damaged picture, sound
// or manifest must give one clear message naming the file and exit status 1 — never a
// crash, a hang or a sanitizer report. Each case runs on a copy of the built assets
// (symbolic links, with the one fault put in).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string output;  // stdout and stderr
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class BrokenAssets : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/shapeplay-assets-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        work_ = tmpl;
        assets_ = work_ / "assets";
        // Links to every file the game reads; the fault replaces one of them.
        const fs::path built = SHAPEPLAY_ASSET_DIR;
        for (const char* part : {"scenes", "sprites", "prepared", "clips", "fonts"}) {
            fs::create_directories(assets_ / part);
            for (const auto& e : fs::recursive_directory_iterator(built / part)) {
                fs::path to = assets_ / fs::relative(e.path(), built);
                if (e.is_directory()) fs::create_directories(to);
                else fs::create_symlink(e.path(), to);
            }
        }
        fs::copy_file(built / "manifest.json", assets_ / "manifest.json");
        manifest_ = nlohmann::json::parse(slurp(assets_ / "manifest.json"));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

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
    void overwrite(const fs::path& p, const std::string& bytes) {
        fs::remove(p);
        std::ofstream(p, std::ios::binary) << bytes;
    }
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
        // From another folder, so that nothing is found by accident in the current one.
        fs::path out = work_ / "output.txt";
        std::string line = "cd " + quote(dir.string()) + " && env SDL_AUDIODRIVER=dummy timeout 120 env " + command + " >" + quote(out.string()) + " 2>&1";
        int raw = std::system(line.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        r.output = slurp(out);
        return r;
    }

    // Exit status 1, one "shapeplay:" line naming the file, nothing from a sanitizer.
    void expect_clear_failure(const Outcome& r, const fs::path& file) {
        EXPECT_EQ(r.status, 1) << r.output;
        std::istringstream lines(r.output);
        std::string l;
        int ours = 0;
        bool named = false;
        while (std::getline(lines, l))
            if (l.rfind("shapeplay:", 0) == 0 && l.rfind("shapeplay: warning:", 0) != 0) {
                ++ours;
                named = named || l.find(file.string()) != std::string::npos;
            }
        EXPECT_EQ(ours, 1) << "one error from the game (warnings aside):\n" << r.output;
        EXPECT_TRUE(named) << "the message names " << file << ":\n" << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
    }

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
        {"sprite without a file", R"({"sprites": {"bg/menu": {"name": "menu"}}, "clips": {}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text.empty()) remove(manifest);
        else write_manifest(c.text);
        expect_clear_failure(window(), manifest);
        expect_clear_failure(headless("wait 0.5\n"), manifest);
    }
}

// The game reads a picture only when a scene first shows it, and a sound only when it
// is first played; a missing or damaged sound only writes a warning and plays nothing.
// Checking every file the manifest names when the game starts would catch all of these
// before the child sees anything.
TEST_F(BrokenAssets, ManifestNamingAFileThatIsNotThereStopsTheStart) {
    fs::path file = file_of("sprites", "puzzles/star_piece1");
    remove(file);
    expect_clear_failure(window(), file);  // the menu does not show it, but it is named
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

TEST_F(BrokenAssets, IntactCopyStartsAndDrawsTheMenu) {
    Outcome r = window();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GT(fs::file_size(work_ / "shot.png"), 1000u);
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
}

}  // namespace
