// The sound player: trace events, one channel, the silent backend's clock.
#include <gtest/gtest.h>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace sp {
namespace {

struct Trace : TraceSink {
    std::vector<Json> events;
    void emit(Json e) override { events.push_back(std::move(e)); }
    std::vector<Json> of(const std::string& kind) const {
        std::vector<Json> out;
        for (const Json& e : events)
            if (e.value("event", "") == kind) out.push_back(e);
        return out;
    }
};

class AudioRig : public ::testing::Test {
protected:
    void SetUp() override {
        e.set_trace(&trace);
        click = AudioClip(&e.assets().add_clip({"ui/click", "click", "click.ogg", 0.05f}));
        name = AudioClip(&e.assets().add_clip({"shapes/circle", "Circle", "circle.ogg", 1.0f}));
        source = &e.create_object("AudioSource")->add_component<AudioSource>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.step(0.1f);
    }
    Engine e;
    Trace trace;
    AudioClip click, name;
    AudioSource* source = nullptr;
};

TEST_F(AudioRig, PlayReportsTheClipAndThePlayer) {
    frames(2);
    source->set_clip(name);
    source->play();
    auto clips = trace.of("clip");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]["name"], "Circle") << "the clip's name, not its asset id";
    EXPECT_EQ(clips[0]["player"], "AudioSource");
    EXPECT_DOUBLE_EQ(source->started_at, e.time());
    EXPECT_TRUE(source->is_playing());
}

TEST_F(AudioRig, PlaysForTheClipLengthOnTheGameClock) {
    source->set_clip(name);  // 1 s
    source->play();
    frames(9);
    EXPECT_TRUE(source->is_playing());
    frames(2);
    EXPECT_FALSE(source->is_playing());
}

TEST_F(AudioRig, ANewClipReplacesThePlayingOne) {
    source->set_clip(name);
    source->play();
    frames(3);
    source->set_clip(click);  // 0.05 s: the long name is cut off
    source->play();
    EXPECT_TRUE(source->is_playing());
    frames(1);
    EXPECT_FALSE(source->is_playing()) << "the replaced clip's length no longer counts";
    EXPECT_EQ(trace.of("clip").size(), 2u);
}

TEST_F(AudioRig, StopAndUnsetClips) {
    source->set_clip(name);
    source->play();
    source->stop();
    EXPECT_FALSE(source->is_playing());

    trace.events.clear();
    source->set_clip(AudioClip{});
    source->play();
    EXPECT_TRUE(trace.of("clip").empty()) << "an unset clip plays nothing and reports nothing";
    EXPECT_FALSE(source->is_playing());
}

TEST_F(AudioRig, ACopyOfAPlayingSourceStartsSilent) {
    source->set_clip(name);
    source->play();
    ObjectRef copy = e.instantiate(source->gameObject(), {0, 0, 0});
    EXPECT_TRUE(source->is_playing());
    EXPECT_FALSE(copy->get_component<AudioSource>()->is_playing());
    EXPECT_EQ(copy->get_component<AudioSource>()->clip, name) << "the clip field is copied";
}

TEST_F(AudioRig, DeadHandlesPlayNothing) {
    Ref<AudioSource> ref = source->object().get_component<AudioSource>();
    e.destroy(source->gameObject());
    frames(1);
    ref->play();  // one warning, no sound, no crash
    EXPECT_TRUE(trace.of("clip").empty());
}

struct RecordingBackend : AudioBackend {
    std::vector<std::string> played;
    int stops = 0;
    bool muted_ = false;
    void play(AudioSource&, const ClipAsset& clip) override { played.push_back(clip.id); }
    void stop(AudioSource&) override { ++stops; }
    bool is_playing(const AudioSource&) const override { return true; }
    void set_muted(bool m) override { muted_ = m; }
    bool muted() const override { return muted_; }
};

TEST_F(AudioRig, ASetBackendGetsThePlaysAndNullRestoresTheSilentOne) {
    RecordingBackend rec;
    set_audio_backend(&rec);
    source->set_clip(click);
    source->play();
    source->stop();
    EXPECT_TRUE(source->is_playing()) << "the backend answers";
    set_audio_backend(nullptr);
    EXPECT_EQ(rec.played, std::vector<std::string>{"ui/click"});
    EXPECT_EQ(rec.stops, 1);
    EXPECT_EQ(&audio_backend() == &rec, false);
    audio_backend().set_muted(true);
    EXPECT_TRUE(audio_backend().muted());
    audio_backend().set_muted(false);
}

TEST_F(AudioRig, AClipStartedAgainInTheSameFrameIsNotStartedOnTopOfItself) {
    // Four puzzle pieces ask for "Drag" in one frame: one copy sounds, not four in
    // phase. The trace keeps every request; the repeats are marked.
    RecordingBackend rec;
    set_audio_backend(&rec);
    AudioSource& other = e.create_object("Piece")->add_component<AudioSource>();
    frames(1);
    // stopped: the player's own earlier clip is replaced all the same.
    struct Step { const char* what; AudioSource* player; AudioClip clip; bool heard; bool stopped; };
    const Step steps[] = {
        {"the first start", source, click, true, false},
        {"again on the same player", source, click, false, false},
        {"again on another player", &other, click, false, true},
        {"another clip on the other player", &other, name, true, false},
        {"the first clip again on the other player, while the first still plays it", &other, click, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::size_t plays = rec.played.size(), events = trace.of("clip").size();
        const int stops = rec.stops;
        s.player->set_clip(s.clip);
        s.player->play();
        EXPECT_EQ(rec.played.size(), plays + (s.heard ? 1 : 0));
        auto clips = trace.of("clip");
        ASSERT_EQ(clips.size(), events + 1);
        EXPECT_EQ(clips.back()["name"], s.clip.name());
        EXPECT_EQ(clips.back().value("again", false), !s.heard);
        EXPECT_EQ(rec.stops, stops + (s.stopped ? 1 : 0));
    }
    frames(1);
    const std::size_t plays = rec.played.size();
    source->play();
    other.play();
    EXPECT_EQ(rec.played.size(), plays + 1) << "the next frame starts it afresh, once";
    source->stop();
    other.set_clip(click);
    other.play();
    EXPECT_EQ(rec.played.size(), plays + 2) << "a stopped start no longer counts";
    set_audio_backend(nullptr);
}

}  // namespace
}  // namespace sp
