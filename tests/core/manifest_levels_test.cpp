// A manifest's prepared copies ("levels"): read largest first, found where the asset
// build puts them, and refused with the sprite's name when malformed or missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/assets.h"
#include "support/png_bytes.h"

namespace {

namespace fs = std::filesystem;

class ManifestLevels : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("shapeplay-levels-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sprites");
        std::ofstream(root / "sprites" / "b.png", std::ios::binary) << pngbytes::picture(64, 32);
    }
    void TearDown() override { fs::remove_all(root); }
    std::optional<std::string> load(const std::string& levels) {
        std::ofstream(root / "manifest.json", std::ios::trunc)
            << R"({"sprites": {"ui/b": {"file": "sprites/b.png", "pixels": [64, 32], "levels": )" << levels << "}}}";
        return loaded_and_asked("ui/b");
    }
    // An entry is read when first asked for: its errors come then.
    std::optional<std::string> loaded_and_asked(const std::string& id) {
        if (auto err = db.load(root)) return err;
        std::string why;
        db.sprite(id, &why);
        return why.empty() ? std::nullopt : std::optional<std::string>(why);
    }
    fs::path root;
    sp::AssetDB db;
};

TEST_F(ManifestLevels, CopiesAreReadLargestFirstAndFoundByTheirSize) {
    ASSERT_FALSE(load("[[64, 32], [32, 16]]"));
    const sp::SpriteAsset& a = *db.sprite("ui/b").asset();
    ASSERT_EQ(a.levels.size(), 2u);
    EXPECT_EQ(a.levels[1].width, 32);
    EXPECT_EQ(a.levels[1].height, 16);
    EXPECT_EQ(sp::level_file(a, 1), root / "prepared" / "ui" / "b" / "32x16.png");

    auto missing = db.check_files();
    ASSERT_TRUE(missing) << "a copy that is not there stops the start";
    EXPECT_NE(missing->find("prepared/ui/b/64x32.png"), std::string::npos) << *missing;
    EXPECT_NE(missing->find("'ui/b'"), std::string::npos) << *missing;
    fs::create_directories(root / "prepared" / "ui" / "b");
    std::ofstream(root / "prepared" / "ui" / "b" / "64x32.png", std::ios::binary) << pngbytes::picture(64, 32);
    std::ofstream(root / "prepared" / "ui" / "b" / "32x16.png", std::ios::binary) << pngbytes::picture(32, 16);
    EXPECT_FALSE(db.check_files());
}

TEST_F(ManifestLevels, MalformedCopiesAreRefusedNamingTheSprite) {
    struct Case {
        const char* what;
        const char* levels;
        const char* says;
    };
    const Case cases[] = {
        {"not a list", R"("prepared")", "must be a list"},
        {"a size that is not a pair", "[[64]]", "[0] must be [width, height]"},
        {"a size in fractions", "[[64.5, 32]]", "[0] must be [width, height]"},
        {"a zero size", "[[64, 32], [0, 16]]", "[1] must be [width, height]"},
        {"too big", "[[100000, 32]]", "[0] must be [width, height]"},
        {"not largest first", "[[32, 16], [64, 32]]", "[1] is not smaller"},
        {"the same size twice", "[[64, 32], [64, 32]]", "[1] is not smaller"},
    };
    for (const Case& c : cases) {
        auto err = load(c.levels);
        ASSERT_TRUE(err) << c.what;
        EXPECT_NE(err->find("sprite 'ui/b'"), std::string::npos) << c.what << ": " << *err;
        EXPECT_NE(err->find(c.says), std::string::npos) << c.what << ": " << *err;
    }
    // The copies' folder is named by the sprite's id: an id that climbs out is refused.
    std::ofstream(root / "manifest.json", std::ios::trunc)
        << R"({"sprites": {"../../b": {"file": "sprites/b.png", "pixels": [64, 32], "levels": [[64, 32]]}}})";
    auto err = loaded_and_asked("../../b");
    ASSERT_TRUE(err) << "an id that leads the copies out of the folder";
    EXPECT_NE(err->find("climbs out"), std::string::npos) << *err;
}

}  // namespace
