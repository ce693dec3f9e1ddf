// The SDL2_mixer sound player on the dummy audio driver: a source's new clip replaces
// its playing one, sources play side by side, lengths come from the decoded sound,
// mute, the silent fallback when no device opens, and the device closed while quiet.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/audio/audio_source.h"
#include "platform/backend/sdl/pending_audio.h"
#include "platform/backend/sdl/sdl_audio.h"
#include "platform/core/engine.h"
#include "sdl_test_support.h"

using namespace sdltest;

namespace {

// A mono 16-bit sine tone of the given length.
std::filesystem::path write_wav(const std::string& name, double seconds, int rate = 22050) {
    auto file = temp_file(name);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // The fraction is cut off: 0.25 s at 22050 gives 5512 frames, which is 11024 bytes of samples.
    std::uint32_t frames = static_cast<std::uint32_t>(seconds * rate);
    out.write("RIFF", 4);
    // The RIFF size counts everything after itself: 4 bytes for WAVE, 24 for the format chunk, 8
    // for the data header, then two bytes a frame.
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    // In order: chunk size, PCM, one channel, frames a second, bytes a second, bytes a frame and
    // bits a sample. The comma operator guarantees that they are written from left to right.
    u32(16), u16(1), u16(1), u32(static_cast<std::uint32_t>(rate)), u32(static_cast<std::uint32_t>(rate) * 2), u16(2),
        u16(16);
    out.write("data", 4);
    u32(frames * 2);
    // A step of 0.05 radians a frame is about 175 Hz at 22050. Each sample becomes a signed 16-bit
    // value before the unsigned cast, so negative halves of the wave keep their bits.
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.05))));
    return file;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform = make_platform();
        std::string warning;
        audio = sp::sdl::SdlAudio::open({}, &warning);
        ASSERT_NE(audio, nullptr) << warning;
        // An empty warning shows that the device really opened and that the tests are not running
        // on the silent fallback.
        EXPECT_TRUE(warning.empty()) << warning;
        // Makes this the player that AudioSource's own calls reach. Most tests call audio
        // directly, and the waiting test switches the backend itself.
        sp::set_audio_backend(audio.get());
        long_clip = {"test/long", "long", write_wav("long.wav", 1.0), 1.0f};
        short_clip = {"test/short", "short", write_wav("short.wav", 0.25), 0.25f};
    }
    // The global pointer is cleared first so that it does not outlive the player. The platform
    // goes next, so its sources are destroyed while the player still exists.
    void TearDown() override {
        sp::set_audio_backend(nullptr);
        platform.reset();
        audio.reset();
    }
    // The object belongs to the engine, so the reference is good until that object is destroyed or
    // the platform goes.
    sp::AudioSource& source(const char* name) {
        return platform->engine().create_object(name)->add_component<sp::AudioSource>();
    }

    std::unique_ptr<sp::Platform> platform;
    std::unique_ptr<sp::sdl::SdlAudio> audio;
    sp::ClipAsset long_clip, short_clip;
};

TEST_F(AudioTest, NewClipReplacesThePlayingOneOnItsSourceOnly) {
    sp::AudioSource& voice = source("Voice");
    sp::AudioSource& music = source("Music");
    audio->play(voice, long_clip);
    int ch = audio->channel_of(voice);
    ASSERT_GE(ch, 0);
    // Chunk pointers serve as the identity of a clip here. Both sources play long_clip and share
    // one chunk, which is why first is later compared with the music channel as well.
    Mix_Chunk* first = audio->chunk_on(ch);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(audio->is_playing(voice));

    audio->play(music, long_clip);
    int other = audio->channel_of(music);
    EXPECT_NE(other, ch) << "each source has its own channel";

    audio->play(voice, short_clip);
    EXPECT_EQ(audio->channel_of(voice), ch) << "the same channel";
    Mix_Chunk* second = audio->chunk_on(ch);
    EXPECT_NE(second, first) << "the new clip replaced the old one";
    EXPECT_EQ(audio->chunk_on(other), first) << "the other source plays on";
    EXPECT_TRUE(audio->is_playing(music));

    audio->play(voice, long_clip);
    EXPECT_EQ(audio->chunk_on(ch), first) << "chunks are loaded once per clip";

    audio->stop(voice);
    EXPECT_FALSE(audio->is_playing(voice));
    EXPECT_TRUE(audio->is_playing(music));
}

TEST_F(AudioTest, LengthsVolumeAndMute) {
    EXPECT_NEAR(audio->length_seconds(long_clip), 1.0, 0.01);
    EXPECT_NEAR(audio->length_seconds(short_clip), 0.25, 0.01);
    // No file is written for this one. Its length comes out as 0 although 1.0 is declared, so the
    // declared number does not stand in for a sound that cannot be read.
    sp::ClipAsset missing{"test/none", "none", temp_file("none.wav"), 1.0f};
    EXPECT_EQ(audio->length_seconds(missing), 0.0f);

    sp::AudioSource& voice = source("Voice");
    voice.volume = 0.5f;
    audio->play(voice, short_clip);
    // Passing -1 reads the volume without changing it. Half of the full 128 is 64.
    EXPECT_EQ(Mix_Volume(audio->channel_of(voice), -1), MIX_MAX_VOLUME / 2);

    audio->set_muted(true);
    EXPECT_TRUE(audio->muted());
    // Muting works on the master volume, so the volumes of the single channels need not be saved
    // and restored.
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    audio->set_muted(false);
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);

    sp::AudioSource& quiet = source("Quiet");
    audio->play(quiet, missing);  // a sound that cannot be read plays nothing
    EXPECT_FALSE(audio->is_playing(quiet));
}

TEST_F(AudioTest, ChannelsOfDestroyedSourcesAreReusedAndCopiesGetTheirOwn) {
    // With -1 this returns the present number of channels and allocates nothing.
    int most = Mix_AllocateChannels(-1);
    for (int i = 0; i < 30; ++i) {
        sp::AudioSource& s = source("Passing");
        audio->play(s, short_clip);
        audio->stop(s);
        platform->engine().destroy(s.gameObject());
        // A frame runs after each destroy, so the removal is complete before the next source asks
        // for a channel.
        platform->engine().step(1.0f / 60);
    }
    // One extra channel is allowed for the first source. If channels were not given back, thirty
    // passes could add up to thirty.
    EXPECT_LE(Mix_AllocateChannels(-1), most + 1) << "a scene's players come and go without leaking channels";

    sp::AudioSource& tmpl = source("Template");
    audio->play(tmpl, long_clip);
    // The template is copied while it plays, when a channel number carried along with the
    // component's data would do harm: playing the copy would then replace the template's sound.
    sp::ObjectRef copy_obj = platform->engine().instantiate(tmpl.gameObject(), {0, 0, 0});
    sp::AudioSource* copy = copy_obj->get_component<sp::AudioSource>().get();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(audio->is_playing(*copy)) << "a copy does not own its template's channel";
    audio->play(*copy, short_clip);
    EXPECT_NE(audio->channel_of(*copy), audio->channel_of(tmpl));
    EXPECT_TRUE(audio->is_playing(tmpl)) << "the copy's clip did not cut off the template's";
}

// While the device is still opening at start-up, plays wait and start on the real
// player once it is there; a player destroyed meanwhile plays nothing.
TEST_F(AudioTest, PlaysBeforeTheDeviceOpensStartWhenItIs) {
    sp::sdl::PendingAudio pending;
    pending.set_muted(true);
    sp::set_audio_backend(&pending);
    sp::AudioSource& voice = source("Voice");
    sp::AudioSource& gone = source("Gone");
    voice.clip = sp::AudioClip(&long_clip);
    gone.clip = sp::AudioClip(&long_clip);
    voice.play();
    platform->engine().step(1.0f / 60);  // one clip starts once a frame, whoever asks
    gone.play();
    EXPECT_TRUE(voice.is_playing());
    voice.set_clip(sp::AudioClip(&short_clip));
    voice.play();  // replaces the kept one
    EXPECT_EQ(pending.waiting(), 2u);
    platform->engine().destroy(gone.gameObject());
    platform->engine().step(1.0f / 60);

    sp::set_audio_backend(audio.get());
    pending.hand_over(*audio);
    EXPECT_EQ(pending.waiting(), 0u);
    EXPECT_TRUE(audio->muted()) << "the mute chosen meanwhile carries over";
    ASSERT_TRUE(audio->is_playing(voice));
    EXPECT_NEAR(audio->chunk_on(audio->channel_of(voice))->alen / 4.0 / 44100, 0.25, 0.01) << "the newer clip";
    int playing = 0;
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch) playing += Mix_Playing(ch) ? 1 : 0;
    EXPECT_EQ(playing, 1) << "nothing for the destroyed player";
    audio->set_muted(false);
}

TEST(AudioFallback, NoDeviceFallsBackToSilence) {
    auto platform = make_platform();
    // Must be set before open, since SDL picks its driver then. It is put back right after open
    // and ahead of the assertion, so a failure here does not spoil later tests.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    std::string warning;
    auto audio = sp::sdl::SdlAudio::open({}, &warning);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_NE(audio, nullptr) << warning;
    EXPECT_TRUE(audio->silent_driver());
    EXPECT_NE(warning.find("silently"), std::string::npos) << warning;
    sp::ClipAsset clip{"test/short", "short", write_wav("fallback.wav", 0.25), 0.25f};
    sp::AudioSource& s = platform->engine().create_object("Voice")->add_component<sp::AudioSource>();
    audio->play(s, clip);
    EXPECT_TRUE(audio->is_playing(s)) << "the game runs on with the silent driver";
    // The player closes before the hint is reset. The reset returns the driver choice to the
    // environment, which names dummy again.
    audio.reset();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

}  // namespace

// The window minimised or hidden: what plays is held, not lost, and goes on from where
// it was when the window comes back (the dummy driver plays in real time).
TEST_F(AudioTest, PausedSoundHoldsItsPlaceUntilResumed) {
    sp::AudioSource& voice = source("Voice");
    audio->play(voice, long_clip);
    const int ch = audio->channel_of(voice);
    ASSERT_GE(ch, 0);
    audio->pause_all();
    EXPECT_EQ(Mix_Paused(ch), 1);
    SDL_Delay(1300);  // longer than the clip: it would have ended by now
    EXPECT_TRUE(audio->is_playing(voice)) << "held, not ended";
    audio->resume_all();
    EXPECT_EQ(Mix_Paused(ch), 0);
    EXPECT_TRUE(audio->is_playing(voice)) << "and plays on";
}

namespace {

// What the device was given to play, seen after the mix: where the first and the last
// sound were in the stream (bytes), and how much it carried in all.
struct Heard {
    std::atomic<long> streamed{0}, first{-1}, last{-1};
    static void mixed(void* self, Uint8* stream, int len) {
        auto* h = static_cast<Heard*>(self);
        const auto* s = reinterpret_cast<const Sint16*>(stream);
        for (int i = 0; i < len / 2; ++i)
            if (s[i] != 0) {
                long at = h->streamed + i * 2;
                if (h->first < 0) h->first = at;
                h->last = at;
            }
        h->streamed += len;
    }
};

bool wait_until(const std::function<bool()>& done, double seconds) {
    for (Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000); !done();) {
        if (SDL_GetTicks64() > end) return false;
        SDL_Delay(2);
    }
    return true;
}

}  // namespace

// A quiet device closes (its thread mixed silence), and the sound asked for next opens
// it again and plays from its start to its end; what plays keeps it open.
TEST_F(AudioTest, QuietDeviceClosesAndTheNextSoundPlaysWhole) {
    audio->rest_after(0.5);
    sp::AudioSource& voice = source("Voice");
    voice.clip = sp::AudioClip(&long_clip);
    audio->play(voice, short_clip);
    audio->pause_all();
    audio->tick(100);
    audio->tick(200);
    EXPECT_TRUE(audio->device_open()) << "a held sound is not over";
    audio->resume_all();
    ASSERT_TRUE(wait_until([&] { return !audio->is_playing(voice); }, 2));
    audio->tick(300);
    audio->tick(300.4);
    EXPECT_TRUE(audio->device_open()) << "quiet for less than its rest";
    audio->tick(300.5);
    EXPECT_FALSE(audio->device_open());
    int freq = 0;
    EXPECT_EQ(Mix_QuerySpec(&freq, nullptr, nullptr), 0) << "the mixer's device is closed";
    EXPECT_FALSE(audio->sounding());
    EXPECT_FALSE(voice.is_playing());
    voice.stop();  // asked of a closed mixer

    Heard heard;
    Mix_SetPostMix(&Heard::mixed, &heard);  // kept by the mixer across the opening
    voice.play();
    EXPECT_TRUE(voice.is_playing()) << "it waits for the device, it is not dropped";
    EXPECT_TRUE(audio->sounding());
    ASSERT_TRUE(wait_until([&] { return !audio->tick(400) && audio->device_open(); }, 2));
    ASSERT_TRUE(audio->is_playing(voice));
    const Uint32 whole = audio->chunk_on(audio->channel_of(voice))->alen;
    for (int i = 0; i < 40 && audio->is_playing(voice); ++i) {
        audio->tick(400 + i);  // long past its rest: a sound playing is never cut
        SDL_Delay(50);
    }
    ASSERT_TRUE(wait_until([&] { return !audio->is_playing(voice); }, 2));
    SDL_Delay(100);
    Mix_SetPostMix(nullptr, nullptr);
    ASSERT_GE(heard.first, 0) << "nothing was heard";
    EXPECT_NEAR(static_cast<double>(heard.last - heard.first), whole, whole * 0.01) << "heard whole";
}

// Muted, it closes as soon as nothing plays; a sound then still opens it, muted.
TEST_F(AudioTest, MutedDeviceClosesAtOnceAndOpensMuted) {
    audio->rest_after(60);
    audio->set_muted(true);
    audio->tick(10);
    EXPECT_FALSE(audio->device_open());
    sp::AudioSource& voice = source("Voice");
    audio->play(voice, short_clip);
    ASSERT_TRUE(wait_until([&] { return !audio->tick(11) && audio->device_open(); }, 2));
    EXPECT_TRUE(audio->is_playing(voice));
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    audio->set_muted(false);
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
}
