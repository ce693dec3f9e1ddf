// The advertising component: one instance for the whole run, however often the menu
// is loaded.
#include "ads/AdsScript.h"
#include "platform/services/ads.h"
#include "shell/shell_fixture.h"

class AdsScriptTest : public ShellFixture {
protected:
    sp::headless::Options options() const override {
        sp::headless::Options o = ShellFixture::options();
        o.test_ads = true;
        return o;
    }

    std::vector<std::string> instance_lines() {
        std::vector<std::string> out;
        for (const std::string& l : game().logs())
            if (l.rfind("instance ::", 0) == 0) out.push_back(l);
        return out;
    }

    int live_ads_scripts() {
        int n = 0;
        engine().for_each_object([&](sp::GameObject& o) {
            if (!o.pending_destroy() && o.get_component<AdsScript>()) ++n;
        });
        return n;
    }
};

TEST_F(AdsScriptTest, TheFirstBecomesTheInstanceSurvivesAndStartsTheService) {
    ASSERT_TRUE(AdsScript::instance.alive());
    EXPECT_EQ(AdsScript::instance.object()->name(), "AdsScript");
    EXPECT_TRUE(AdsScript::instance.object()->survives_loads());
    EXPECT_EQ(instance_lines(), std::vector<std::string>{"instance ::"}) << "nothing after the marker: it was empty";

    sp::TestAdService* service = game().platform().test_ads();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->initialized());
    EXPECT_EQ(service->game_id(), SHAPEPLAY_AD_GAME_ID);
}

TEST_F(AdsScriptTest, ASecondCopyRemovesItselfAndLeavesTheInstance) {
    sp::Ref<AdsScript> first = AdsScript::instance;
    game().clear_events();
    reload_menu();

    EXPECT_EQ(instance_lines(), std::vector<std::string>{"instance ::AdsScript"});
    EXPECT_TRUE(AdsScript::instance == first);
    game().run_frames(1);
    EXPECT_EQ(live_ads_scripts(), 1);
    EXPECT_EQ(game().platform().test_ads()->shown_count(), 0);
}

TEST_F(AdsScriptTest, FiveReturnsToTheMenuLeaveOneSoundPlayerAndOneAdsScript) {
    for (int visit = 0; visit < 5; ++visit) {
        reload_menu();
        game().run_seconds(0.5);
    }
    EXPECT_EQ(live_count("AudioSource"), 1);
    EXPECT_EQ(live_ads_scripts(), 1);
    EXPECT_TRUE(sp::find("AudioSource")->survives_loads());
    EXPECT_TRUE(sp::find("AudioSource")->get_component<sp::AudioSource>().alive());
}

TEST_F(AdsScriptTest, DisplayIntersitialShowsOnlyWhatIsReady) {
    sp::TestAdService* service = game().platform().test_ads();
    ASSERT_NE(service, nullptr);

    service->set_ready(false);
    game().clear_events();
    AdsScript::instance->DisplayIntersitial();
    EXPECT_EQ(service->shown_count(), 0);
    ASSERT_EQ(game().events_of("ad").size(), 1u);
    EXPECT_FALSE(game().events_of("ad")[0].value("shown", true));

    service->set_ready(true);
    AdsScript::instance->DisplayIntersitial();
    EXPECT_EQ(service->shown_count(), 1);
}
