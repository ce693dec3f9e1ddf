#pragma once
// Runs the real shapeplay binary as a child process and reports how it ended, how long
// it took and the most memory it held; and makes throw-away copies of the built assets
// for a test to damage. Header only: used by the programs that test the binary whole.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace testbin {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;       // exit status, or 128 + signal
    std::string output;    // standard output and error
    double seconds = 0;    // wall time
    long peak_mb = 0;      // the largest resident size of the process (and its helpers)
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command line from dir (not the test's folder, so that nothing is found
// there by accident), output to out_file, killed after timeout_s seconds; with
// address_space, under that RLIMIT_AS (bytes).
inline Outcome run(const std::string& command, const fs::path& out_file, const fs::path& dir = "/",
                   int timeout_s = 120, rlim_t address_space = 0) {
    const std::string line = "cd " + quote(dir.string()) + " && exec env SDL_AUDIODRIVER=dummy timeout -k 5 " +
                             std::to_string(timeout_s) + " env " + command + " >" + quote(out_file.string()) +
                             " 2>&1";
    Outcome r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (address_space) {
            rlimit lim{address_space, address_space};
            setrlimit(RLIMIT_AS, &lim);
        }
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    rusage use{};
    if (pid > 0) wait4(pid, &raw, 0, &use);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.peak_mb = use.ru_maxrss / 1024;
    r.output = slurp(out_file);
    return r;
}

// The lines the game wrote as errors ("shapeplay: ...", warnings aside).
inline int error_lines(const std::string& output, const std::string& naming, bool* named) {
    std::istringstream lines(output);
    std::string l;
    int ours = 0;
    *named = false;
    while (std::getline(lines, l))
        if (l.rfind("shapeplay:", 0) == 0 && l.rfind("shapeplay: warning:", 0) != 0) {
            ++ours;
            *named = *named || l.find(naming) != std::string::npos;
        }
    return ours;
}

// The same for the runner's "error" events (a start that fails in a scene's load).
inline int error_events(const std::string& output, const std::string& naming, bool* named) {
    std::istringstream lines(output);
    std::string l;
    int ours = 0;
    *named = false;
    while (std::getline(lines, l))
        if (l.rfind("{", 0) == 0 && l.find("\"event\":\"error\"") != std::string::npos) {
            ++ours;
            *named = *named || l.find(naming) != std::string::npos;
        }
    return ours;
}

// A temporary folder holding a copy of the built assets (hard links where it can, so
// it is cheap; a fault replaces a file rather than writing into it).
class AssetCopy {
public:
    AssetCopy() {
        char tmpl[] = "/tmp/shapeplay-assets-XXXXXX";
        if (mkdtemp(tmpl)) work_ = tmpl;
        assets_ = work_ / "assets";
        const fs::path built = SHAPEPLAY_ASSET_DIR;
        for (const char* part : {"scenes", "sprites", "prepared", "clips", "fonts"}) {
            fs::create_directories(assets_ / part);
            for (const auto& e : fs::recursive_directory_iterator(built / part)) {
                fs::path to = assets_ / fs::relative(e.path(), built);
                std::error_code ec;
                if (e.is_directory()) fs::create_directories(to);
                else if (fs::create_hard_link(e.path(), to, ec); ec) fs::copy_file(e.path(), to);
            }
        }
        fs::copy_file(built / "manifest.json", assets_ / "manifest.json");
    }
    ~AssetCopy() {
        std::error_code ec;
        if (!work_.empty()) fs::remove_all(work_, ec);
    }
    AssetCopy(const AssetCopy&) = delete;
    AssetCopy& operator=(const AssetCopy&) = delete;

    const fs::path& work() const { return work_; }
    const fs::path& assets() const { return assets_; }
    // Replaces a file with these bytes.
    void overwrite(const fs::path& p, const std::string& bytes) const {
        fs::remove(p);
        std::ofstream(p, std::ios::binary) << bytes;
    }

private:
    fs::path work_, assets_;
};

}  // namespace testbin
