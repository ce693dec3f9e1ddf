// Hostile input through the real binary, on a copy of the built assets with one fault
// put in: corrupt, lying, huge, looping and bomb pictures and sounds; copies swapped
// for links out while the game runs; a broken font; deep, huge and special-file
// scenes, and a broken `once` object loaded later; manifest paths and sprite ids that
// leave the asset folder, repeat, or hold control characters; no display; a script
// line without an end; a full disk; too little memory. Every case must end with one clear message naming what is wrong and a
// clean exit status, in bounded time and memory: never a crash, a hang, a sanitizer
// report or a quiet success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "support/png_bytes.h"
#include "support/run_binary.h"
#include "support/sound_bytes.h"

namespace {

namespace fs = std::filesystem;
using testbin::Outcome;
using testbin::quote;

// Well above a sound run of the game (about a second and 230 MB in the sanitizer
// build), far below what the faults cost before they were fixed (minutes, gigabytes).
constexpr double kMostSeconds = 60;
constexpr long kMostExtraMb = 256;

// A path as a script line names it (the runner's quotes are double quotes).
std::string in_script(const fs::path& p) { return "\"" + p.string() + "\""; }

// A damage done to one file of the copy.
using Fault = std::function<void(const testbin::AssetCopy&, const fs::path&)>;

Fault bytes(std::string b) {
    return [b](const testbin::AssetCopy& c, const fs::path& p) { c.overwrite(p, b); };
}
// A file of the copy replaced by something that is not a regular file.
Fault special(std::string kind) {
    return [kind](const testbin::AssetCopy&, const fs::path& p) {
        fs::remove_all(p);
        if (kind == "pipe") mkfifo(p.c_str(), 0600);
        if (kind == "device") fs::create_symlink("/dev/zero", p);
        if (kind == "folder") fs::create_directory(p);
        if (kind == "loop") fs::create_symlink(p, p);
    };
}
Fault missing() {
    return [](const testbin::AssetCopy&, const fs::path& p) { fs::remove(p); };
}
// The first part of the real file (a download cut short).
Fault cut_to_half() {
    return [](const testbin::AssetCopy& c, const fs::path& p) {
        std::string b = testbin::slurp(p);
        c.overwrite(p, b.substr(0, b.size() / 2));
    };
}

struct FileCase {
    std::string what;
    Fault fault;
    std::string says;
};

class Hostile : public ::testing::Test {
public:  // the cases' faults reach in too
    void SetUp() override { fresh_copy(); }
    void fresh_copy() {
        copy_ = std::make_unique<testbin::AssetCopy>();
        manifest_ = nlohmann::json::parse(testbin::slurp(assets() / "manifest.json"));
    }
    const fs::path& assets() const { return copy_->assets(); }
    const fs::path& work() const { return copy_->work(); }
    fs::path file_of(const char* kind, const std::string& id) const {
        return assets() / manifest_.at(kind).at(id).at("file").get<std::string>();
    }
    void write_manifest() const { copy_->overwrite(assets() / "manifest.json", manifest_.dump(1)); }

    // The window on the dummy video driver: a screenshot after half a second of play.
    Outcome window(const std::string& extra = "", const std::string& shot = "", rlim_t memory = 0,
                   const std::string& display = "SDL_VIDEODRIVER=dummy") {
        const std::string file = shot.empty() ? (work() / "shot.png").string() : shot;
        return run(display + " " + quote(binary()) + " --assets " + quote(assets().string()) + " --screenshot " +
                       quote(file) + " --at 0.5 " + extra,
                   memory);
    }
    Outcome headless(const std::string& script, const std::string& extra = "", rlim_t memory = 0) {
        std::ofstream(work() / "script.txt") << script;
        return run(quote(binary()) + " --headless --script " + quote((work() / "script.txt").string()) + " --assets " +
                       quote(assets().string()) + " " + extra,
                   memory);
    }
    Outcome run(const std::string& command, rlim_t memory = 0) {
        return testbin::run(command, work() / "output.txt", "/", 120, memory);
    }
    virtual std::string binary() const { return SHAPEPLAY_BINARY; }

    // The peak memory of a window run on an intact copy: the yardstick for faulty ones.
    long intact_peak_mb() {
        static const long peak = [this] {
            std::swap(copy_, spare_);
            fresh_copy();
            Outcome r = window();
            std::swap(copy_, spare_);
            spare_.reset();
            EXPECT_EQ(r.status, 0) << r.output;
            return r.peak_mb;
        }();
        return peak;
    }

    // Exactly one error (a "shapeplay:" line or an "error" event) in the output. An
    // event's text follows the line, unescaped, so that both read alike.
    static std::vector<std::string> errors(const Outcome& r) {
        std::istringstream lines(r.output);
        std::vector<std::string> out;
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("shapeplay:", 0) == 0 && l.rfind("shapeplay: warning:", 0) != 0) {
                out.push_back(l);
            } else if (l.find("\"event\":\"error\"") != std::string::npos) {
                const auto event = nlohmann::json::parse(l, nullptr, false);
                const bool text = event.is_object() && event.contains("text") && event["text"].is_string();
                out.push_back(text ? l + " " + event["text"].get<std::string>() : l);
            }
        }
        return out;
    }

    // The exit status, one error naming what is wrong and saying why, nothing from a
    // sanitizer, in bounded time and memory.
    void expect_refusal(const Outcome& r, int status, const std::string& names, const std::string& says) {
        EXPECT_EQ(r.status, status) << r.output;
        auto errs = errors(r);
        ASSERT_EQ(errs.size(), 1u) << "one error:\n" << r.output;
        EXPECT_NE(errs[0].find(names), std::string::npos) << "names " << names << ": " << errs[0];
        EXPECT_NE(errs[0].find(says), std::string::npos) << "says " << says << ": " << errs[0];
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
        EXPECT_LT(r.seconds, kMostSeconds);
        EXPECT_LT(r.peak_mb, intact_peak_mb() + kMostExtraMb) << "MB at the peak";
    }

    // Puts each fault into the named file of a fresh copy and checks the window's refusal.
    void expect_window_refuses(const char* kind, const std::string& id, const std::vector<FileCase>& cases) {
        for (const FileCase& c : cases) {
            SCOPED_TRACE(c.what);
            fresh_copy();
            const fs::path file = file_of(kind, id);
            c.fault(*copy_, file);
            // Named as the manifest names it: the messages give the whole path, or the
            // manifest's entry when the file leads out of the folder.
            expect_refusal(window(), 1, manifest_[kind][id]["file"].get<std::string>(), c.says);
        }
    }

    std::unique_ptr<testbin::AssetCopy> copy_, spare_;
    nlohmann::json manifest_;
};

// --- pictures and sounds (the window checks an entry's files when a scene or the code
// first asks for it, and checks each again, whole, before it decodes it) ------------

TEST_F(Hostile, CorruptLyingHugeLoopingOrSpecialPicturesStopTheWindowWithOneMessage) {
    using namespace pngbytes;
    const auto& px = manifest_.at("sprites").at("bg/menu").at("pixels");  // drawn at once
    const std::uint32_t w = px[0], h = px[1];
    expect_window_refuses("sprites", "bg/menu", {
        {"not a picture", bytes(std::string(600, 'Z')), "is not a PNG picture"},
        {"a small file claiming 30000 x 30000", bytes(claiming(30000, 30000)), "claims 30000 x 30000 pixels"},
        {"claiming 25000 x 25000", bytes(claiming(25000, 25000)), "claims 25000 x 25000 pixels"},
        {"another size than the manifest's", bytes(picture(64, 64)),
         "is 64 x 64 pixels, but the manifest says " + std::to_string(w) + " x " + std::to_string(h)},
        {"a named pipe", special("pipe"), "is a named pipe, not a file"},
        {"a link to /dev/zero", special("device"), "leads out of the asset folder (to /dev/zero)"},
        {"a folder", special("folder"), "is a folder, not a file"},
        {"a symbolic link loop", special("loop"), "is a symbolic link loop"},
    });
    // The window draws from the copies the asset build prepared, and reads each whole
    // only when it draws it: every copy loops the decoder, each with its own size.
    SCOPED_TRACE("empty IDATs up to its end (libpng loops on it for ever)");
    fresh_copy();
    const auto& levels = manifest_.at("sprites").at("bg/menu").at("levels");
    ASSERT_FALSE(levels.empty());
    for (const auto& l : levels) {
        const std::uint32_t lw = l[0], lh = l[1];
        copy_->overwrite(assets() / "prepared" / "bg" / "menu" / (std::to_string(lw) + "x" + std::to_string(lh) + ".png"),
                         signature() + ihdr(lw, lh) + chunk("IDAT", "") + chunk("IDAT", "") + chunk("IDAT", ""));
    }
    expect_refusal(window(), 1, "prepared/bg/menu/", "is cut short");
}

// A w x h RGBA picture whose rows decode (all zero) and whose image data then goes on
// inflating to `extra` more zero bytes: a header that tells the truth, and a decoder
// that inflates all of it before it is done.
std::string png_bomb(std::uint32_t w, std::uint32_t h, std::uint64_t extra) {
    using namespace pngbytes;
    constexpr std::size_t kBlock = 1 << 20;
    // A megabyte of zeros deflated on its own, flushed whole, so copies follow each other.
    static const std::string block = [] {
        std::string zeros(kBlock, '\0'), out(kBlock, '\0');
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = kBlock;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = kBlock;
        deflate(&z, Z_FULL_FLUSH);
        out.resize(kBlock - z.avail_out);
        deflateEnd(&z);
        return out;
    }();
    const std::uint64_t blocks = (std::uint64_t{h} * (1 + 4ull * w) + extra + kBlock - 1) / kBlock;
    std::string data("\x78\xda", 2);
    for (std::uint64_t i = 0; i < blocks; ++i) data += block;
    data += std::string("\x03\x00", 2);  // the last block: empty
    const std::uint64_t zeros = blocks * kBlock;  // Adler-32 of zeros: a stays 1, b counts them
    data += be32(static_cast<std::uint32_t>((zeros % 65521) << 16 | 1));
    return signature() + ihdr(w, h) + chunk("IDAT", data) + chunk("IEND", "");
}

TEST_F(Hostile, APngBombWithAnHonestHeaderIsRefusedBeforeItIsInflated) {
    // 1 MB that inflates to 1 GiB: decoded (after some seconds) and drawn before.
    const auto& levels = manifest_.at("sprites").at("bg/menu").at("levels");
    for (const auto& l : levels) {
        const std::uint32_t lw = l[0], lh = l[1];
        copy_->overwrite(assets() / "prepared" / "bg" / "menu" / (std::to_string(lw) + "x" + std::to_string(lh) + ".png"),
                         png_bomb(lw, lh, 1ull << 30));
    }
    expect_refusal(window(), 1, "prepared/bg/menu/", "inflates to more than its rows need");
}

// The runner reads its script from a named pipe this test writes, one command at a
// time, so that files can change between two of them while the game runs.
class PipedRunner {
public:
    PipedRunner(Hostile& h) : fifo_(h.work() / "script.fifo") {
        mkfifo(fifo_.c_str(), 0600);
        const std::string command = quote(h.binary()) + " --headless --script " + quote(fifo_.string()) + " --assets " +
                                    quote(h.assets().string());
        runner_ = std::thread([this, &h, command] { outcome_ = h.run(command); });
        // The runner opens the pipe as it starts; without a reader, opening for writing fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((fd_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool send(const std::string& line) {
        const std::string l = line + "\n";
        return fd_ >= 0 && write(fd_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }
    Outcome finish() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        runner_.join();
        return outcome_;
    }
    ~PipedRunner() {
        if (runner_.joinable()) finish();
    }

private:
    fs::path fifo_;
    int fd_ = -1;
    std::thread runner_;
    Outcome outcome_;
};

bool appears(const fs::path& file, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(file);
}

TEST_F(Hostile, PreparedCopiesSwappedForLinksOutOfTheFolderWhileTheGamePlaysAreNotRead) {
    PipedRunner runner(*this);
    ASSERT_TRUE(runner.send("wait 0.1"));
    ASSERT_TRUE(runner.send("screenshot " + in_script(work() / "before.png")));
    ASSERT_TRUE(appears(work() / "before.png", 60)) << "the first screenshot, from the intact copies";
    // Each copy of the menu's background becomes a link to the same picture elsewhere.
    fs::create_directories(work() / "elsewhere");
    for (const auto& e : fs::directory_iterator(assets() / "prepared" / "bg" / "menu")) {
        const fs::path outside = work() / "elsewhere" / e.path().filename();
        fs::copy_file(e.path(), outside);
        fs::remove(e.path());
        fs::create_symlink(outside, e.path());
    }
    ASSERT_TRUE(runner.send("screenshot " + in_script(work() / "after.png")));
    Outcome r = runner.finish();
    expect_refusal(r, 2, "\"line\":3", "leads out of the asset folder (to " + (work() / "elsewhere").string());
    EXPECT_FALSE(fs::exists(work() / "after.png"));
}

TEST_F(Hostile, CorruptLyingOverlongOrSpecialSoundsStopTheWindowWithOneMessage) {
    using namespace soundbytes;
    expect_window_refuses("clips", "ui/click", {
        {"not a sound", bytes(std::string(800, '\x11')), "is neither a WAV nor an Ogg sound"},
        {"a WAV claiming 4 GB of data", bytes(wav(44100, 2, 16, 250, 0xFFFFFFF0)), "claims 4294967280 bytes of 'data'"},
        {"two minutes of sound", bytes(wav(8000, 1, 8, 8000 * 120)), "could decode to 120 s"},
        {"longer than the manifest says", bytes(wav(22050, 1, 16, 22050 * 3)), "lasts 3.00 s, but the manifest says"},
        {"a named pipe", special("pipe"), "is a named pipe, not a file"},
        {"a link to /dev/zero", special("device"), "leads out of the asset folder (to /dev/zero)"},
    });
    expect_window_refuses("clips", "ui/drag", {
        {"an Ogg whose packets would decode for an hour", bytes(ogg(8000, 120, 250, 8000)), "could decode to"},
        {"an Ogg claiming a day", bytes(ogg(44100, 1, 50, 44100ull * 86400)), "could decode to 86400 s"},
        {"an Ogg cut short", cut_to_half(), "is cut short"},
    });
}

// --- scenes ---------------------------------------------------------------------------

std::string nested(int levels) {
    std::string s = "{\"objects\":[";
    for (int i = 0; i < levels; ++i) s += "{\"name\":\"a\",\"children\":[";
    s += "{\"name\":\"leaf\"}";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s + "]}";
}

// A button whose binding's argument is a list in a list in a list...
std::string deep_argument(int levels) {
    return "{\"objects\":[{\"name\":\"Canvas\",\"components\":[{\"type\":\"Canvas\"}],\"children\":[{\"name\":\"B\","
           "\"components\":[{\"type\":\"AudioSource\"},{\"type\":\"Button\",\"on_click\":[{\"object\":\"B\","
           "\"component\":\"AudioSource\",\"operation\":\"play\",\"argument\":" +
           std::string(levels, '[') + std::string(levels, ']') + "}]}]}]}]}";
}

std::string many_objects(int n) {
    std::string s = "{\"objects\":[";
    for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + "{\"name\":\"a\"}";
    return s + "]}";
}

TEST_F(Hostile, DeepHugeOrSpecialFileScenesAreRefusedByTheRunnerAndTheWindow) {
    const std::vector<FileCase> cases = {
        {"40 levels of children", bytes(nested(40)), "objects are nested deeper than 32 levels"},
        {"2,000 levels of children (overflowed the stack under the sanitizers)", bytes(nested(2000)),
         "nested deeper than 100 levels"},
        {"20,000 levels of children (overflowed it in release)", bytes(nested(20000)), "nested deeper than 100 levels"},
        {"a button argument nested 100,000 deep (overflowed the stack when copied)", bytes(deep_argument(100000)),
         "nested deeper than 100 levels"},
        {"100,000 objects", bytes(many_objects(100000)), "more than 2000 objects"},
        {"5 MB of scene", bytes("{\"objects\":[{\"name\":\"" + std::string(5u << 20, 'a') + "\"}]}"), "the limit is 4096 KB"},
        {"a named pipe (blocked for ever)", special("pipe"), "is a named pipe, not a file"},
        {"a link to /dev/zero (ate memory)", special("device"), "is a device, not a file"},
        {"a folder", special("folder"), "is a folder, not a file"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_copy();
        const fs::path file = assets() / "scenes" / "Hostile.json";
        std::ofstream(file) << "{}";
        c.fault(*copy_, file);
        // Asked for by a script: the error names the line whose frames tried it, or the
        // `load` line itself when there is no regular file to load.
        const bool regular = fs::is_regular_file(file);
        Outcome loaded = headless("wait 0.1\nload Hostile\nwait 0.1\n");
        expect_refusal(loaded, 2, regular ? "\"line\":3" : "\"line\":2", c.says);
        EXPECT_NE(loaded.output.find(file.string()), std::string::npos) << loaded.output;
        // As the first scene, in both backends.
        expect_refusal(headless("wait 0.1\n", "--scene Hostile"), 1, file.string(), c.says);
        expect_refusal(window("--scene Hostile"), 1, file.string(), c.says);
    }
}

// --- the manifest ---------------------------------------------------------------------

TEST_F(Hostile, ManifestEntriesThatLeaveTheAssetFolderOrHoldWildNumbersAreRefusedNamingTheEntry) {
    struct Case {
        std::string what;
        std::function<void(Hostile&)> fault;
        std::string says;
    };
    auto set_file = [](std::string name) {
        return [name](Hostile& h) {
            h.manifest_["sprites"]["bg/menu"]["file"] = name;
            h.write_manifest();
        };
    };
    const std::vector<Case> cases = {
        {"a path climbing out", set_file("../../../etc/hostname"), "\"../../../etc/hostname\" climbs out of the asset folder"},
        {"an absolute path", set_file("/etc/hostname"), "\"/etc/hostname\" is an absolute path"},
        {"a symbolic link leading out",
         [](Hostile& h) {
             const fs::path file = h.file_of("sprites", "bg/menu");
             fs::copy_file(file, h.work() / "outside.png");
             fs::remove(file);
             fs::create_symlink(h.work() / "outside.png", file);
         },
         "leads out of the asset folder"},
        {"pixels of 1e10 (converted to an int, undefined)",
         [](Hostile& h) {
             h.manifest_["sprites"]["bg/menu"]["pixels"] = nlohmann::json::parse("[1e10, 512]");
             h.write_manifest();
         },
         "\"pixels\" must be [width, height]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_copy();
        c.fault(*this);
        expect_refusal(window(), 1, "sprite 'bg/menu'", c.says);
        expect_refusal(headless("wait 0.1\n"), 1, "sprite 'bg/menu'", c.says);
    }
}

TEST_F(Hostile, AManifestThatIsASpecialFileOrHugeIsRefusedUnread) {
    const std::vector<FileCase> cases = {
        {"a named pipe", special("pipe"), "is a named pipe, not a file"},
        {"a link to /dev/zero", special("device"), "is a device, not a file"},
        {"5 MB of manifest", bytes("{\"x\":\"" + std::string(5u << 20, 'a') + "\"}"), "the limit is 4096 KB"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_copy();
        const fs::path file = assets() / "manifest.json";
        c.fault(*copy_, file);
        expect_refusal(window(), 1, file.string(), c.says);
        expect_refusal(headless("wait 0.1\n"), 1, file.string(), c.says);
    }
}

// --- a full disk and the command line ------------------------------------------------

TEST_F(Hostile, AScreenshotThatCannotBeWrittenIsAnErrorNotASuccess) {
    expect_refusal(window("", "/dev/full"), 1, "/dev/full", "No space left on device");
    Outcome r = headless("wait 0.2\nscreenshot /dev/full\n");
    expect_refusal(r, 2, "\"line\":2", "cannot write '/dev/full': No space left on device");
    EXPECT_EQ(r.output.find("\"event\":\"screenshot\""), std::string::npos) << r.output;
}

TEST_F(Hostile, AScriptThatIsAFolderOrMissingIsRefusedBeforeTheGameStarts) {
    const fs::path folder = work(), missing = work() / "no_such.script";
    for (const auto& [script, says] : {std::pair{folder, std::string("is a folder, not a file")},
                                       std::pair{missing, std::string("is missing")}}) {
        SCOPED_TRACE(script);
        Outcome r = run(quote(binary()) + " --headless --script " + quote(script.string()) + " --assets " +
                        quote(assets().string()));
        expect_refusal(r, 2, script.string(), says);
        EXPECT_EQ(r.output.find("\"event\""), std::string::npos) << "nothing ran:\n" << r.output;
    }
}

// --- the font ----------------------------------------------------------------------------

TEST_F(Hostile, AFontThatIsBrokenOrNotAFileStopsTheWindowAndTheRunnersScreenshot) {
    const std::vector<FileCase> cases = {
        {"a named pipe (blocked for ever)", special("pipe"), "is a named pipe, not a file"},
        {"garbage", bytes(std::string(600, 'Z')), "cannot be opened"},
        {"empty", bytes(""), "is empty"},
        {"cut short", cut_to_half(), "cannot be opened"},
        {"missing", missing(), "is missing"},
        {"a folder", special("folder"), "is a folder, not a file"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_copy();
        const fs::path font = assets() / "fonts" / "ComicNeue-Bold.otf";
        c.fault(*copy_, font);
        expect_refusal(window(), 1, font.string(), c.says);
        // The trivia question is a text: a screenshot without it is no screenshot.
        Outcome shot = headless("load Triva\nwait 3\nscreenshot " + in_script(work() / "t.png") + "\n");
        expect_refusal(shot, 2, "\"line\":3", c.says);
        EXPECT_FALSE(fs::exists(work() / "t.png"));
    }
}

// --- no display ----------------------------------------------------------------------------

TEST_F(Hostile, WithoutADisplayTheWindowSaysSoInsteadOfPlayingUnseen) {
    struct Case {
        std::string what, display, says;
    };
    const std::vector<Case> cases = {
        {"none named", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
         "no display is named: DISPLAY and WAYLAND_DISPLAY are not set"},
        {"one that nobody serves", "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4711",
         "no display answers at DISPLAY=:4711"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = window("", "", 0, c.display);
        expect_refusal(r, 1, "cannot open a window", c.says);
        EXPECT_FALSE(fs::exists(work() / "shot.png")) << "played on an offscreen driver";
    }
}

// --- command scripts -------------------------------------------------------------------------

TEST_F(Hostile, AScriptLineThatNeverEndsIsRefusedAtTheLimitNotAtTheEndOfTheStream) {
    Outcome r = run(quote(binary()) + " --headless --script /dev/zero --assets " + quote(assets().string()));
    expect_refusal(r, 2, "\"line\":1", "line longer than 4096 characters");
}

// --- sprite ids and scenes loaded later --------------------------------------------------------

TEST_F(Hostile, SpriteIdsAreCheckedAsThePathsTheyBecomeListedOnceAndShownEscaped) {
    struct Case {
        std::string what;
        std::function<void(Hostile&)> fault;
        std::string names, says;
        bool runner_too;  // the manifest's own checks, which the runner shares
    };
    auto add_sprite = [](std::string id) {
        return [id](Hostile& h) {
            h.manifest_["sprites"][id] = h.manifest_["sprites"]["bg/menu"];
            h.write_manifest();
        };
    };
    // Entries are read when asked for: a scene asks for the one put in.
    auto asked_for = [](Hostile& h, const std::string& id) {
        const nlohmann::json scene = {
            {"objects", {{{"name", "Shown"}, {"components", {{{"type", "SpriteRenderer"}, {"sprite", id}}}}}}}};
        std::ofstream(h.assets() / "scenes" / "Hostile.json") << scene.dump();
    };
    const std::vector<Case> cases = {
        {"one id twice (the last entry won)",
         [](Hostile& h) {
             std::string text = h.manifest_.dump(1);
             const std::size_t at = text.find('{', text.find("\"sprites\"")) + 1;
             text.insert(at, "\"bg/menu\": {\"file\": \"sprites/nothing.png\"},");
             h.copy_->overwrite(h.assets() / "manifest.json", text);
         },
         "manifest.json", "\"sprites\" holds \"bg/menu\" twice", true},
        {"an id holding a NUL byte (cut the message short)", add_sprite(std::string("bg/me\0nu", 8)),
         "(a prepared copy of sprite 'bg/me\\0nu')", "is missing", false},
        {"an id holding a line break (made two messages)", add_sprite("bg/me\nnu"),
         "(a prepared copy of sprite 'bg/me\\nnu')", "is missing", false},
    };
    const std::string ids[] = {"bg/menu", std::string("bg/me\0nu", 8), "bg/me\nnu"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        fresh_copy();
        c.fault(*this);
        asked_for(*this, ids[i]);
        expect_refusal(window("--scene Hostile"), 1, c.names, c.says);
        if (c.runner_too) expect_refusal(headless("wait 0.1\n"), 1, c.names, c.says);
    }
    SCOPED_TRACE("an absolute id, with its copies there to be read");
    fresh_copy();
    const std::string outside = (work() / "outside").string();
    fs::copy(assets() / "prepared" / "bg" / "menu", outside);
    manifest_["sprites"][outside] = manifest_["sprites"]["bg/menu"];
    write_manifest();
    asked_for(*this, outside);
    expect_refusal(window("--scene Hostile"), 1, "sprite '" + outside + "'", "\"" + outside + "\" is an absolute path");
    expect_refusal(headless("wait 0.1\n", "--scene Hostile"), 1, "sprite '" + outside + "'",
                   "\"" + outside + "\" is an absolute path");
}

TEST_F(Hostile, ABrokenOnceObjectIsRefusedWhenItsSceneLoadsLaterAsAtStart) {
    // The start-up scene made the one "AudioSource" already, so this copy is never made.
    const fs::path file = assets() / "scenes" / "Hostile.json";
    std::ofstream(file) << R"({"objects": [{"name": "AudioSource", "once": true, "components": [{"type": "NoSuchThing"}]}]})";
    expect_refusal(headless("wait 0.1\nload Hostile\nwait 0.1\n"), 2, "\"line\":3", "unknown component type");
    expect_refusal(window("--scene Hostile"), 1, file.string(), "object 'AudioSource', component 'NoSuchThing'");
}

// --- too little memory -----------------------------------------------------------------

// The sanitizers reserve terabytes of address space, so an address-space limit needs a
// build without them: the one under test when it has none, else SHAPEPLAY_PLAIN_BINARY
// (./test builds one).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class LowMemory : public Hostile {
protected:
    std::string binary() const override {
        const char* plain = std::getenv("SHAPEPLAY_PLAIN_BINARY");
        return kSanitized && plain ? plain : SHAPEPLAY_BINARY;
    }
    bool usable() const { return !kSanitized || std::getenv("SHAPEPLAY_PLAIN_BINARY"); }
};

TEST_F(LowMemory, TooLittleMemoryEndsInOneMessageAndAnExitStatusNeverAnAbort) {
    if (!usable()) GTEST_SKIP() << "needs a build without AddressSanitizer: set SHAPEPLAY_PLAIN_BINARY";
    int refused = 0;
    for (rlim_t mb : {80, 100, 120, 160, 200, 300}) {  // below about 60 MB the libraries do not load
        SCOPED_TRACE(std::to_string(mb) + " MB of address space");
        for (bool windowed : {true, false}) {
            SCOPED_TRACE(windowed ? "window" : "runner");
            Outcome r = windowed ? window("--scene SortItOut", "", mb << 20)
                                 : headless("load SortItOut\nwait 1\nscreenshot " + in_script(work() / "h.png") + "\n",
                                            "", mb << 20);
            EXPECT_LT(r.status, 128) << "killed by a signal:\n" << r.output;
            if (r.status == 0) continue;
            ++refused;
            auto errs = errors(r);
            ASSERT_EQ(errs.size(), 1u) << r.output;
            // What ran out, while doing what: not a bare "out of memory", nor a wrong
            // cause ("Couldn't find matching render driver").
            const std::string& e = errs[0];
            const bool memory = e.find("out of memory") != std::string::npos || e.find("Out of memory") != std::string::npos;
            const bool doing = e.find(" while ") != std::string::npos || e.find("the picture /") != std::string::npos;
            EXPECT_TRUE(memory && doing) << e;
            EXPECT_LT(r.seconds, kMostSeconds);
        }
    }
    EXPECT_GT(refused, 0) << "no limit was tight enough to matter";
}

}  // namespace
