// When adverts are asked for: the two counting rules on the one shared counter.
#include <climits>

#include "ads/AdCadence.h"
#include "shell/MenuController.h"
#include "shell/shell_fixture.h"

class AdCadenceTest : public ShellFixture {
protected:
    int ad_requests() { return static_cast<int>(game().events_of("ad").size()); }
};

TEST_F(AdCadenceTest, EachRuleShowsAtItsCountsAndStartsAgain) {
    enum Rule { MultipleOfThree, Even };
    struct Case { Rule rule; int before; bool asks; int after; };
    const Case cases[] = {
        {MultipleOfThree, 0, false, 1}, {MultipleOfThree, 1, false, 2}, {MultipleOfThree, 2, false, 3},
        {MultipleOfThree, 3, true, 0},  {MultipleOfThree, 4, false, 5}, {MultipleOfThree, 6, true, 0},
        {MultipleOfThree, 9, true, 0},  {MultipleOfThree, 8, false, 9},
        {Even, 0, false, 1}, {Even, 1, false, 2}, {Even, 2, true, 0}, {Even, 3, false, 4},
        {Even, 4, true, 0},  {Even, 6, true, 0},
        // Only a script's `set` gets here; a step past the top would be undefined.
        {MultipleOfThree, INT_MAX, false, INT_MAX}, {Even, INT_MAX, false, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule == Even ? "even" : "multiple of three") + " at " + std::to_string(c.before));
        Config::AdShowIndex = c.before;
        game().clear_events();
        if (c.rule == Even) CountTowardsAdvertEven();
        else CountTowardsAdvertMultipleOfThree();
        EXPECT_EQ(ad_requests(), c.asks ? 1 : 0);
        EXPECT_EQ(Config::AdShowIndex, c.after);
    }
}

TEST_F(AdCadenceTest, TheFourthReturnToTheMenuAsksForAnAdvert) {
    for (int visit = 1; visit <= 8; ++visit) {
        game().clear_events();
        first<MenuController>()->LoadCatagoryScene();
        EXPECT_EQ(ad_requests(), visit % 4 == 0 ? 1 : 0) << "visit " << visit;
        game().run_frames(1);
        ASSERT_EQ(engine().active_scene(), "InitialisingScene");
    }
}

TEST_F(AdCadenceTest, CallersShareOneCounter) {
    // Two even-rule presses bring the count to 2; the menu's rule does not fire at 2
    // but counts on to 3; the even rule then counts 3 -> 4 and fires at 4.
    CountTowardsAdvertEven();
    CountTowardsAdvertEven();
    EXPECT_EQ(Config::AdShowIndex, 2);
    game().clear_events();
    first<MenuController>()->LoadCatagoryScene();
    EXPECT_EQ(Config::AdShowIndex, 3);
    game().run_frames(1);
    CountTowardsAdvertEven();
    EXPECT_EQ(Config::AdShowIndex, 4);
    EXPECT_EQ(ad_requests(), 0);
    CountTowardsAdvertEven();
    EXPECT_EQ(ad_requests(), 1);
    EXPECT_EQ(Config::AdShowIndex, 0);
}

TEST_F(AdCadenceTest, AnAdvertThatIsNotReadyStillResetsTheCount) {
    Config::AdShowIndex = 3;
    game().clear_events();
    CountTowardsAdvertMultipleOfThree();
    auto ads = game().events_of("ad");
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_FALSE(ads[0].value("shown", true)) << "the default build has no service";
    EXPECT_EQ(Config::AdShowIndex, 0);

    game().set_ads_ready(true);
    Config::AdShowIndex = 3;
    game().clear_events();
    CountTowardsAdvertMultipleOfThree();
    ads = game().events_of("ad");
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_TRUE(ads[0].value("shown", false));
    EXPECT_EQ(ads[0].value("placement", ""), "video");
    EXPECT_EQ(Config::AdShowIndex, 0);
}
