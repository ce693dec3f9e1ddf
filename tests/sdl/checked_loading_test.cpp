// Pictures and sounds reach SDL_image and SDL_mixer only after their checks: a looping,
// huge or lying file is refused at once, naming it, and a decoder that never returns
// holds up neither a frame nor the exit. A picture that cannot be saved says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/backend/sdl/picture_loader.h"
#include "platform/backend/sdl/png_file.h"
#include "platform/backend/sdl/sdl_audio.h"
#include "sdl_test_support.h"
#include "support/png_bytes.h"
#include "support/sound_bytes.h"

using namespace sdltest;

namespace {

TEST(CheckedPictures, HostilePngsAreRefusedBeforeDecodingAndSoundOnesDecode) {
    using namespace pngbytes;
    // A null problem marks a case that must decode. For the others the message has to contain this
    // text and also the name passed in, so that a user can tell which picture was refused.
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;  // nothing: it decodes
    } cases[] = {
        {"a sound picture", picture(5, 3), nullptr},
        {"empty IDATs and no end (libpng loops on it for ever)", looping(), "is cut short"},
        {"25000 x 25000 (crashed inside the PNG read)", claiming(25000, 25000), "claims 25000 x 25000 pixels"},
        {"30000 x 30000 (cost 4 GB before failing)", claiming(30000, 30000), "claims 30000 x 30000 pixels"},
        {"another format's picture under a .png name", std::string("\xff\xd8\xff\xe0", 4) + std::string(300, '\0'),
         "is not a PNG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // The bytes come from memory and the path just names them in messages, so no such file has
        // to exist.
        SDL_Surface* s = sp::sdl::load_png_bytes(c.bytes, "/a/b.png", &error);
        if (!c.problem) {
            ASSERT_NE(s, nullptr) << error;
            // The size must match the picture(5, 3) of the only case that decodes.
            EXPECT_EQ(s->w, 5);
            EXPECT_EQ(s->h, 3);
            SDL_FreeSurface(s);
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_NE(error.find("/a/b.png"), std::string::npos) << error;
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        }
    }
}

TEST(CheckedPictures, APictureThatIsANamedPipeIsRefusedWithoutWaitingForAWriter) {
    auto pipe = temp_file("pipe.png");
    // A pipe left by an earlier run has to go first, because mkfifo fails on a path that already
    // exists.
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a named pipe for reading normally blocks until something opens it for writing.
    // Nothing does so here, so a decoder that opened it the plain way would hang the test.
    sp::sdl::DecodedPicture pic = sp::sdl::decode_picture(pipe);
    EXPECT_TRUE(pic.levels.empty());
    EXPECT_NE(pic.error.find("is a named pipe, not a file"), std::string::npos) << pic.error;
}

// A decoder that does not return until the test lets it.
std::mutex g_mutex;
// Serves both directions: the test wakes the decoder through it, and the decoder then wakes the
// test. The flag and the counter below are read and written under g_mutex.
std::condition_variable g_cv;
// A global, because the abandoned worker outlives the loader and must still find it. Once true it
// stays true, so a later call to the decoder would return at once.
bool g_released = false;
int g_returned = 0;

sp::sdl::DecodedPicture stuck_decoder(const std::filesystem::path&, bool) {
    std::unique_lock lock(g_mutex);
    g_cv.wait(lock, [] { return g_released; });
    ++g_returned;
    // Tells the test that the count has changed. The test gets to see it when the lock is released
    // at return.
    g_cv.notify_all();
    sp::sdl::DecodedPicture pic;
    pic.error = "let go";
    return pic;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(PictureLoaderPatience, AStuckDecoderStallsNoFrameForLongAndHoldsUpNoExit) {
    // One worker with a patience of 0.2 seconds. stuck.png occupies that worker, so queued.png
    // cannot be started and has to be given up without a decoder call.
    auto loader = std::make_unique<sp::sdl::PictureLoader>(1, stuck_decoder, 0.2);
    auto start = std::chrono::steady_clock::now();
    loader->wait_for({"stuck.png", "queued.png"});
    // Ten seconds is far above the patience, so a slow machine passes while an endless wait is
    // still caught.
    EXPECT_LT(seconds_since(start), 10) << "the frame waited for ever";
    auto done = loader->take_done();
    // Both pictures must come back with an error, the queued one too, or whoever asked for it
    // would go on waiting.
    ASSERT_EQ(done.size(), 2u);
    for (auto& [path, pic] : done) EXPECT_NE(pic.error.find("took longer than"), std::string::npos) << path << ": " << pic.error;

    start = std::chrono::steady_clock::now();
    loader.reset();  // the worker is still inside the decoder
    EXPECT_LT(seconds_since(start), 10) << "the exit waited for ever";

    // Let the abandoned worker finish, so that it leaves nothing behind.
    std::unique_lock lock(g_mutex);
    // Changed under the lock taken just above, so the decoder cannot miss it between testing the
    // flag and going to sleep.
    g_released = true;
    g_cv.notify_all();
    // wait_for lets go of the mutex while it sleeps, which the decoder needs in order to return.
    // One return is awaited because one call was under way.
    EXPECT_TRUE(g_cv.wait_for(lock, std::chrono::seconds(10), [] { return g_returned == 1; }));
}

TEST(CheckedSaving, AFullDiskOrAMissingFolderIsAnErrorNotASuccess) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0xff00ff00u);
    // On Linux this device can be opened, but writing to it fails for lack of space. The error
    // therefore appears after a successful open, and the writer has to check its writes as well.
    auto full = sp::sdl::write_png(s, "/dev/full");
    // The result holds a message on failure and is empty on success, so true means that saving
    // failed.
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, "cannot write '/dev/full': No space left on device");
    // Here the failure comes earlier, when the file is created, because its folder does not exist.
    auto nowhere = sp::sdl::write_png(s, temp_file("no/such/folder.png"));
    ASSERT_TRUE(nowhere);
    EXPECT_NE(nowhere->find("No such file or directory"), std::string::npos) << *nowhere;

    auto file = temp_file("saved.png");
    ASSERT_FALSE(sp::sdl::write_png(s, file));
    // The surface is no longer needed: what follows checks the file by reading it back.
    SDL_FreeSurface(s);
    Picture back(file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.width(), 64);
    EXPECT_EQ(back.height(), 32);
}

// The mixer must be open before sounds are decoded, because SDL_mixer converts them to the
// device's format while loading.
class CheckedSounds : public ::testing::Test {
protected:
    void SetUp() override {
        std::string warning;
        audio = sp::sdl::SdlAudio::open({}, &warning);
        ASSERT_NE(audio, nullptr) << warning;
    }
    std::unique_ptr<sp::sdl::SdlAudio> audio;
};

TEST_F(CheckedSounds, LyingOrOverlongSoundsAreRefusedWithTheirNameAndSoundOnesDecode) {
    using namespace soundbytes;
    // declared is the length in seconds that the manifest gives, with -1 for none. Two minutes is
    // refused although 120 is declared, so agreeing with the manifest does not lift the upper
    // limit. The 4 GB case really holds 250 frames, and its size field alone is false: 0xFFFFFFF0
    // is 4294967280.
    struct Case {
        const char* what;
        std::string bytes;
        double declared;
        const char* problem;  // nothing: it decodes
    } cases[] = {
        {"a quarter second", wav(22050, 1, 16, 22050 / 4), 0.25, nullptr},
        {"no length declared", wav(22050, 1, 16, 22050 / 4), -1, nullptr},
        {"a WAV claiming 4 GB of data (took 786 MB, silently)", wav(44100, 2, 16, 250, 0xFFFFFFF0), 0.01,
         "claims 4294967280 bytes"},
        {"two minutes", wav(8000, 1, 8, 8000 * 120), 120, "could decode to 120 s"},
        {"longer than the manifest says", wav(22050, 1, 16, 22050 * 3), 0.5, "lasts 3.00 s, but the manifest says 0.50 s"},
        {"an Ogg whose packets would decode for an hour", ogg(8000, 120, 250, 8000), 1, "could decode to"},
        {"an Ogg that passes the checks but is no real Vorbis", ogg(44100, 1, 40, 44100), 1, "cannot read the sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        Mix_Chunk* chunk = sp::sdl::load_sound_bytes(c.bytes, "/a/b.wav", c.declared, &error);
        if (!c.problem) {
            ASSERT_NE(chunk, nullptr) << error;
            int freq = 0, channels = 0;
            Uint16 format = 0;
            // Asks for the format the device really opened with, since that decides how many bytes
            // a second of decoded sound takes.
            ASSERT_NE(Mix_QuerySpec(&freq, &format, &channels), 0);
            // Bytes divided by bytes a second. With 44100 Hz, two channels and 16 bits, that is
            // 176400 a second, so a quarter second takes 44100 bytes. Both decoding cases are that
            // long.
            EXPECT_NEAR(chunk->alen / double(freq * channels * (SDL_AUDIO_BITSIZE(format) / 8)), 0.25, 0.01);
            // The caller owns the chunk and frees it here, while the fixture still keeps the mixer
            // open.
            Mix_FreeChunk(chunk);
        } else {
            EXPECT_EQ(chunk, nullptr);
            EXPECT_NE(error.find("/a/b.wav"), std::string::npos) << error;
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        }
    }
}

}  // namespace
