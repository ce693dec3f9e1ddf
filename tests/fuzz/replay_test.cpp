// Replays the committed fuzz corpus and every input that once broke a fuzz target,
// through the same entry points, in the normal (sanitizer) test build:
//   corpus/<target>/       seeds the fuzzers start from
//   regressions/<target>/  inputs that broke a target once and are fixed now
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int fuzz_scene_loader(const std::uint8_t* data, std::size_t size);
int fuzz_script_runner(const std::uint8_t* data, std::size_t size);
int fuzz_manifest(const std::uint8_t* data, std::size_t size);
int fuzz_media(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs(const std::string& target, std::vector<const char*> kinds = {"corpus", "regressions"}) {
    std::vector<fs::path> out;
    for (const char* kind : kinds) {
        fs::path dir = fs::path(SHAPEPLAY_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void replay(const std::string& target, int (*fn)(const std::uint8_t*, std::size_t),
            std::vector<const char*> kinds = {"corpus", "regressions"}) {
    auto files = inputs(target, kinds);
    ASSERT_FALSE(files.empty()) << "no committed inputs for " << target;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Named before the run: a crash ends the program before any assertion could.
        std::fprintf(stderr, "replaying %s\n", f.string().c_str());
        EXPECT_EQ(fn(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << f;
    }
}

TEST(FuzzReplay, SceneLoaderInputs) { replay("scene_loader", fuzz_scene_loader); }
TEST(FuzzReplay, ScriptRunnerInputs) { replay("script_runner", fuzz_script_runner); }
TEST(FuzzReplay, ManifestInputs) { replay("manifest", fuzz_manifest); }
TEST(FuzzReplay, PictureAndSoundInputs) { replay("media", fuzz_media); }


}  // namespace
