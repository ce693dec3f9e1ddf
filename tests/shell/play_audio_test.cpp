// PlayAudio: the clip lookup by name that every sounding component uses.
#include "common/PlayAudio.h"
#include "platform/audio/audio_source.h"
#include "shell/MenuController.h"
#include "shell/shell_fixture.h"

// Checks what PlayAudio starts on an audio source when given a name and an array of clips. SetUp
// puts a new source on an object of its own, after the base fixture has run, and the cases play
// through it. They judge a call by the clip events logged since the last clear_events, which show
// what was started, and by the source, which shows what is left playing. The log therefore has to
// be cleared before the call under test.
class PlayAudioTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        sp::ObjectRef o = engine().create_object("TestPlayer");
        o->add_component<sp::AudioSource>();
        player = o->get_component<sp::AudioSource>();
        ASSERT_TRUE(player.alive());
    }

    sp::AudioClip clip(const char* id) {
        sp::AudioClip c = engine().assets().clip(id);
        EXPECT_TRUE(c.valid()) << id;
        return c;
    }
    // A clip of our own, to give two clips one name.
    sp::AudioClip made_clip(const char* id, const char* name) {
        sp::ClipAsset a;
        a.id = id;
        a.name = name;
        a.length = 1.0f;
        return sp::AudioClip(&engine().assets().add_clip(a));
    }
    std::vector<std::string> started_ids() {
        std::vector<std::string> out;
        // An event with no name field gives an empty string, so the list still has one entry per
        // start.
        for (const auto& e : game().events_of("clip")) out.push_back(e.value("name", ""));
        return out;
    }

    sp::Ref<sp::AudioSource> player;
};

TEST_F(PlayAudioTest, PlaysTheClipOfThatName) {
    game().clear_events();
    PlayAudio(player, "ClickSound", MenuController::UiClips);
    EXPECT_EQ(started_ids(), std::vector<std::string>{"ClickSound"});
    EXPECT_EQ(player->clip.name(), "ClickSound");
    EXPECT_TRUE(player->is_playing());
}

TEST_F(PlayAudioTest, NamesThatMatchNothingLeaveTheCurrentSoundPlaying) {
    PlayAudio(player, "ClickSound", MenuController::UiClips);
    game().clear_events();
    double started = player->started_at;
    // Names are compared exactly: letter case and spaces count.
    for (const char* name : {"NoSuchClip", "clicksound", "CLICKSOUND", "ClickSound ", "Wrong_Snap", ""}) {
        PlayAudio(player, name, MenuController::UiClips);
        // The log is not cleared between names, so a wrong start also fails the passes after it;
        // the first name reported is the one to look at.
        EXPECT_TRUE(started_ids().empty()) << "'" << name << "'";
    }
    EXPECT_EQ(player->clip.name(), "ClickSound");
    EXPECT_EQ(player->started_at, started);
    EXPECT_TRUE(player->is_playing());
}

TEST_F(PlayAudioTest, OfTwoClipsOfOneNameTheLaterKeepsPlaying) {
    sp::AudioClip first = made_clip("test/first", "twin");
    sp::AudioClip second = made_clip("test/second", "twin");
    game().clear_events();
    PlayAudio(player, "twin", sp::Array<sp::AudioClip>{clip("ui/click"), first, second});
    EXPECT_EQ(started_ids(), (std::vector<std::string>{"twin", "twin"})) << "each match is started in turn";
    // Both events read "twin", so only the clip left on the source tells which one came last.
    EXPECT_EQ(player->clip, second);
}

TEST_F(PlayAudioTest, EmptyEntriesAndArraysAreSkipped) {
    game().clear_events();
    // Empty clips stand on both sides of the match: neither may end the search or start a sound.
    PlayAudio(player, "click", sp::Array<sp::AudioClip>{sp::AudioClip{}, clip("ui/click"), sp::AudioClip{}});
    EXPECT_EQ(started_ids(), std::vector<std::string>{"click"});

    game().clear_events();
    PlayAudio(player, "click", sp::Array<sp::AudioClip>{});
    PlayAudio(player, "click", sp::Array<sp::AudioClip>(std::vector<sp::AudioClip>{}));
    EXPECT_TRUE(started_ids().empty());
}

TEST_F(PlayAudioTest, APlayerThatIsGoneIsNoCrash) {
    sp::ObjectRef o = player.object();
    sp::destroy(o);
    game().run_frames(1);
    // Without this the case could pass a live source and prove nothing about a dead one.
    ASSERT_FALSE(player.alive());
    game().clear_events();
    PlayAudio(player, "click", MenuController::UiClips);
    EXPECT_TRUE(started_ids().empty());
}
