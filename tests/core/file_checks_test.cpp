// The checks every game file passes before anything decodes it: only regular files,
// under a cap, with one clear reason; PNG and sound headers that tell the truth about
// themselves and stay within what the game reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/file_read.h"
#include "platform/core/picture_header.h"
#include "platform/core/sound_header.h"
#include "support/png_bytes.h"
#include "support/sound_bytes.h"

namespace {

namespace fs = std::filesystem;

class FileRead : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/shapeplay-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FileRead, OnlyRegularFilesUnderTheCapAreReadAndEveryOtherKindSaysWhatItIs) {
    std::ofstream(dir_ / "small.txt") << "twelve bytes";
    std::ofstream(dir_ / "big.txt") << std::string(5000, 'x');
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero");
    fs::create_symlink(dir_ / "loop_b", dir_ / "loop_a");
    fs::create_symlink(dir_ / "loop_a", dir_ / "loop_b");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    fs::create_symlink(dir_ / "small.txt", dir_ / "link");
    struct Case {
        const char* name;
        const char* problem;  // nothing: it reads
    } cases[] = {
        {"small.txt", nullptr},
        {"link", nullptr},
        {"big.txt", "is 5000 bytes; the limit is 4096 bytes"},
        {"missing.txt", "is missing"},
        {"folder", "is a folder, not a file"},
        {"pipe", "is a named pipe, not a file"},
        {"zero", "is a device, not a file"},
        {"loop_a", "is a symbolic link loop"},
        {"dangling", "is a symbolic link to nothing"},
        {"small.txt/inside", "is missing (a folder on its way is a file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "left over";
        auto err = sp::read_file(dir_ / c.name, 4096, bytes);
        if (!c.problem) {
            EXPECT_FALSE(err) << *err;
            EXPECT_EQ(bytes, "twelve bytes");
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(*err, (dir_ / c.name).string() + " " + c.problem);
        EXPECT_TRUE(bytes.empty());
        if (std::string(c.name) != "big.txt") {
            EXPECT_EQ(sp::file_problem(dir_ / c.name), c.problem);
        }
    }
}

TEST_F(FileRead, AFileThatMustLieInsideAFolderIsCheckedWhereItReallyIsWhenOpened) {
    const fs::path inside = dir_ / "assets", outside = dir_ / "elsewhere";
    fs::create_directories(inside / "sub");
    fs::create_directories(outside);
    std::ofstream(inside / "sub" / "own.txt") << "ours";
    std::ofstream(outside / "other.txt") << "theirs";
    fs::create_symlink(inside / "sub" / "own.txt", inside / "to_own");
    fs::create_symlink(outside / "other.txt", inside / "to_other");
    fs::create_symlink(outside, inside / "folder_out");
    fs::create_symlink("../assets/sub/own.txt", outside / "back_in");
    const fs::path real_root = sp::real_folder(inside);
    ASSERT_FALSE(real_root.empty());
    struct Case {
        fs::path file;
        const char* reads;     // what it reads, or nothing
        fs::path leads_to;     // where it leads instead
    } cases[] = {
        {inside / "sub" / "own.txt", "ours", {}},
        {inside / "to_own", "ours", {}},
        {outside / "back_in", "ours", {}},  // named from outside, lying inside
        {inside / "to_other", nullptr, outside / "other.txt"},
        {inside / "folder_out" / "other.txt", nullptr, outside / "other.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string bytes;
        auto err = sp::read_file_inside(c.file, real_root, 4096, bytes);
        if (c.reads) {
            EXPECT_FALSE(err) << *err;
            EXPECT_EQ(bytes, c.reads);
        } else {
            ASSERT_TRUE(err);
            EXPECT_EQ(*err, c.file.string() + " leads out of the asset folder (to " +
                                fs::canonical(c.leads_to).string() + ")");
        }
    }
    std::string bytes;
    EXPECT_FALSE(sp::read_file_inside(inside / "to_other", {}, 4096, bytes)) << "no folder given: anywhere";
    EXPECT_EQ(bytes, "theirs");
    EXPECT_TRUE(sp::read_file_inside(dir_ / "missing", real_root, 4096, bytes)) << "the usual reasons still hold";
}

TEST_F(FileRead, TheStartOfAFileIsReadAloneAndAShortFileWhole) {
    std::ofstream(dir_ / "f") << "0123456789";
    std::string bytes;
    ASSERT_FALSE(sp::read_file_start(dir_ / "f", 4, bytes));
    EXPECT_EQ(bytes, "0123");
    ASSERT_FALSE(sp::read_file_start(dir_ / "f", 40, bytes));
    EXPECT_EQ(bytes, "0123456789");
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(sp::read_file_start(dir_ / "pipe", 4, bytes)) << "a pipe is refused, not waited on";
}

TEST(PictureHeader, APngIsDecodedOnlyWhenWholeTruthfulAndWithinTheCaps) {
    using namespace pngbytes;
    const std::string good = picture(5, 3);
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;  // part of the reason; nothing: it passes
    } cases[] = {
        {"a sound picture", good, nullptr},
        {"not a picture", std::string(600, 'Z'), "is not a PNG picture"},
        {"cut inside the header", good.substr(0, 20), "cut short before its header ends"},
        {"cut short", good.substr(0, good.size() - 5), "cut short"},
        {"empty IDATs and no end (a decoder loops on it)", looping(), "cut short"},
        {"a chunk longer than the file", signature() + ihdr(5, 3) + be32(1000) + "IDAT" + "xx", "runs past its end"},
        {"no image data", signature() + ihdr(5, 3) + chunk("IEND", ""), "holds no image data"},
        {"more after the end", good + "trailing", "goes on after its end"},
        {"a chunk type that is not letters", signature() + ihdr(5, 3) + chunk("ID\x01T", "") + chunk("IEND", ""),
         "has no proper type"},
        {"IHDR not first", signature() + chunk("tEXt", "a") + ihdr(5, 3), "without its IHDR header first"},
        {"no width", claiming(0, 3), "claims a size of 0 x 3"},
        {"25000 x 25000", claiming(25000, 25000), "claims 25000 x 25000 pixels, more than the game reads"},
        {"30000 x 30000", claiming(30000, 30000), "claims 30000 x 30000 pixels"},
        {"8192 x 4096: too many pixels", claiming(8192, 4096), "claims 8192 x 4096 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp::PictureSize size;
        auto err = sp::check_png(c.bytes, size);
        if (!c.problem) {
            EXPECT_FALSE(err) << *err;
            EXPECT_EQ(size.width, 5);
            EXPECT_EQ(size.height, 3);
        } else {
            ASSERT_TRUE(err);
            EXPECT_NE(err->find(c.problem), std::string::npos) << *err;
        }
    }
    sp::PictureSize size;
    EXPECT_FALSE(sp::png_header(claiming(8192, 2048), size)) << "the largest picture the game takes";
}

TEST(PictureHeader, ImageDataMayInflateOnlyToWhatTheRowsNeedPlusASmallMargin) {
    using namespace pngbytes;
    // Filtered rows: a filter byte, then the packed pixels. Adam7 passes of a 5 x 3
    // picture: 1, 1, 0, 1, 3, 2 and 5 pixels wide; 1, 1, 0, 1, 1, 2 and 1 rows.
    const std::size_t rgba = 3 * (1 + 5 * 4), rgba_adam7 = 5 + 5 + 0 + 5 + 13 + 18 + 21, grey1 = 3 * (1 + 1);
    auto png = [](const std::string& header, const std::string& data) {
        return signature() + header + data + chunk("IEND", "");
    };
    auto idat = [](std::size_t raw_bytes) { return chunk("IDAT", zlib_stored(std::string(raw_bytes, '\0'))); };
    // The same stream cut into three chunks.
    auto idats = [](std::size_t raw_bytes) {
        const std::string z = zlib_stored(std::string(raw_bytes, '\0'));
        const std::size_t third = z.size() / 3;
        return chunk("IDAT", z.substr(0, third)) + chunk("IDAT", z.substr(third, third)) + chunk("IDAT", z.substr(2 * third));
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;  // nothing: it passes
    } cases[] = {
        {"exact RGBA rows", png(ihdr(5, 3), idat(rgba)), nullptr},
        {"exact Adam7 passes", png(ihdr(5, 3, 8, 6, 1), idat(rgba_adam7)), nullptr},
        {"exact 1-bit grey rows", png(ihdr(5, 3, 1, 0, 0), idat(grey1)), nullptr},
        {"exact rows over three IDATs", png(ihdr(5, 3), idats(rgba)), nullptr},
        {"too little (the decoder says so)", png(ihdr(5, 3), idat(rgba - 10)), nullptr},
        {"a kilobyte over: within the margin", png(ihdr(5, 3), idat(rgba + 1000)), nullptr},
        {"two kilobytes over", png(ihdr(5, 3), idat(rgba + 2000)), "inflates to more than its rows need (63 bytes)"},
        {"1-bit rows inflating to 2 KB", png(ihdr(5, 3, 1, 0, 0), idat(2048)), "its rows need (6 bytes)"},
        {"a bomb over three IDATs", png(ihdr(5, 3), idats(300000)), "a decompression bomb"},
        {"data that is not deflate", png(ihdr(5, 3), chunk("IDAT", "\x78\x01\x07garbage")), "does not inflate"},
        {"RGB at 4 bits", png(ihdr(5, 3, 4, 2, 0), idat(rgba)), "colour type 2 at 4 bits is not a PNG's"},
        {"an unknown colour type", png(ihdr(5, 3, 8, 5, 0), idat(rgba)), "colour type 5 at 8 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp::PictureSize size;
        auto err = sp::check_png(c.bytes, size);
        if (!c.problem) {
            EXPECT_FALSE(err) << *err;
        } else {
            ASSERT_TRUE(err);
            EXPECT_NE(err->find(c.problem), std::string::npos) << *err;
        }
    }
}

TEST(PictureHeader, TheSizeMustBeTheOneTheManifestDeclares) {
    EXPECT_FALSE(sp::check_declared_size({512, 256}, 512, 256));
    EXPECT_FALSE(sp::check_declared_size({512, 256}, 0, 0)) << "nothing declared";
    auto err = sp::check_declared_size({30000, 30000}, 512, 512);
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "is 30000 x 30000 pixels, but the manifest says 512 x 512");
}

TEST(SoundHeader, ASoundIsDecodedOnlyWhenItsPartsAreWholeAndItsLengthWithinTheCap) {
    using namespace soundbytes;
    struct Case {
        const char* what;
        std::string bytes;
        double seconds;       // when it passes
        const char* problem;  // part of the reason; nothing: it passes
    } cases[] = {
        {"a second of 16-bit stereo", wav(44100, 2, 16, 44100), 1.0, nullptr},
        {"half a second of 8-bit mono", wav(8000, 1, 8, 4000), 0.5, nullptr},
        {"a WAV claiming 4 GB of data", wav(44100, 2, 16, 250, 0xFFFFFFF0), 0, "claims 4294967280 bytes of 'data'"},
        {"a WAV cut short", wav(44100, 2, 16, 1000).substr(0, 200), 0, "claims 4000 bytes of 'data'"},
        {"a WAV of two minutes", wav(8000, 1, 8, 8000 * 120), 0, "could decode to 120 s of sound"},
        {"not a sound", std::string(300, 'Q'), 0, "neither a WAV nor an Ogg sound"},
        {"a WAV with 40 channels", wav(44100, 40, 16, 10), 0, "has 40 channels"},
        {"an Ogg of a second", ogg(44100, 1, 50, 44100), 1.0, nullptr},
        {"an Ogg claiming a day", ogg(44100, 1, 50, 44100ull * 86400), 0, "could decode to 86400 s"},
        {"an Ogg of tiny packets that decode long", ogg(8000, 40, 250, 8000), 0, "could decode to"},
        {"an Ogg without its last page", ogg(44100, 2, 50, 44100).substr(0, 200), 0, "cut short"},
        {"an Ogg that is not Vorbis", "OggS" + std::string(200, '\0'), 0, "without a Vorbis sound"},
        {"an Ogg with a broken block size", ogg(44100, 1, 50, 44100, 15), 0, "broken Vorbis header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp::SoundLength length;
        auto err = sp::check_sound(c.bytes, length);
        if (!c.problem) {
            EXPECT_FALSE(err) << *err;
            EXPECT_NEAR(length.seconds, c.seconds, 1e-6);
            EXPECT_LE(length.most, sp::kMaxSoundSeconds);
        } else {
            ASSERT_TRUE(err);
            EXPECT_NE(err->find(c.problem), std::string::npos) << *err;
        }
    }
}

TEST(SoundHeader, TheLengthMustBeNearTheOneTheManifestDeclares) {
    EXPECT_FALSE(sp::check_declared_length({1.0, 1.0}, 1.2));
    EXPECT_FALSE(sp::check_declared_length({10.0, 10.0}, 10.9)) << "within a tenth";
    auto err = sp::check_declared_length({30.0, 30.0}, 1.5);
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "lasts 30 s, but the manifest says 1.50 s");
}

}  // namespace
