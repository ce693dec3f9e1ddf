// Hostile input through the real binary, on a copy of the built assets with one fault
// put in: corrupt, lying, huge and looping pictures and sounds; deep, huge and
// special-file scenes; manifest paths that leave the asset folder; a full disk; too
// little memory. Every case must end with one clear message naming what is wrong and a
// clean exit status, in bounded time and memory: never a crash, a hang, a sanitizer
// report or a quiet success.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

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
    Outcome window(const std::string& extra = "", const std::string& shot = "", rlim_t memory = 0) {
        const std::string file = shot.empty() ? (work() / "shot.png").string() : shot;
        return run("SDL_VIDEODRIVER=dummy " + quote(binary()) + " --assets " + quote(assets().string()) +
                       " --screenshot " + quote(file) + " --at 0.5 " + extra,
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

    // Exactly one error (a "shapeplay:" line or an "error" event) in the output.
    static std::vector<std::string> errors(const Outcome& r) {
        std::istringstream lines(r.output);
        std::vector<std::string> out;
        for (std::string l; std::getline(lines, l);)
            if ((l.rfind("shapeplay:", 0) == 0 && l.rfind("shapeplay: warning:", 0) != 0) ||
                l.find("\"event\":\"error\"") != std::string::npos)
                out.push_back(l);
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

// --- pictures and sounds (the window checks every file the manifest names at start,
// and checks each again, whole, before it decodes it) -------------------------------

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
                                 : headless("load SortItOut\nwait 1\nscreenshot " + quote((work() / "h.png").string()) + "\n",
                                            "", mb << 20);
            EXPECT_LT(r.status, 128) << "killed by a signal:\n" << r.output;
            if (r.status == 0) continue;
            ++refused;
            EXPECT_EQ(errors(r).size(), 1u) << r.output;
            EXPECT_LT(r.seconds, kMostSeconds);
        }
    }
    EXPECT_GT(refused, 0) << "no limit was tight enough to matter";
}

}  // namespace
