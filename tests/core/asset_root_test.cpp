// The game finds its assets from wherever it is installed: beside its binary first,
// then the installed data folder named relative to the binary, --assets above both.
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/core/assets.h"

namespace fs = std::filesystem;

TEST(AssetRoot, BesideTheBinaryThenTheInstalledFolderThenTheOverride) {
    fs::path prefix = fs::temp_directory_path() / ("shapeplay-root-" + std::to_string(getpid()));
    fs::remove_all(prefix);
    fs::create_directories(prefix / "games");
    fs::path exe = prefix / "games" / "shapeplay";
    std::ofstream(exe) << "";
    const fs::path installed = "../share/games/shapeplay/assets";

    // Nothing anywhere: the folder beside the binary, so the error names a real place.
    EXPECT_EQ(sp::find_asset_root(exe, std::nullopt, installed), prefix / "games" / "assets");

    fs::create_directories(prefix / "share/games/shapeplay/assets");
    std::ofstream(prefix / "share/games/shapeplay/assets/manifest.json") << "{}";
    EXPECT_EQ(sp::find_asset_root(exe, std::nullopt, installed), prefix / "share/games/shapeplay/assets");
    // A folder without a manifest is not taken.
    EXPECT_EQ(sp::find_asset_root(exe, std::nullopt, "../share/shapeplay/assets"), prefix / "games" / "assets");

    fs::create_directories(prefix / "games/assets");
    std::ofstream(prefix / "games/assets/manifest.json") << "{}";
    EXPECT_EQ(sp::find_asset_root(exe, std::nullopt, installed), prefix / "games" / "assets");

    fs::path cwd = fs::current_path();
    fs::current_path(prefix);
    EXPECT_EQ(sp::find_asset_root(exe, fs::path("elsewhere"), installed), prefix / "elsewhere");
    fs::current_path(cwd);
    fs::remove_all(prefix);
}
