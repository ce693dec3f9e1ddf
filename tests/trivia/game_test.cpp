// Whole trivia games: the deal, five right answers, the trolley's departure and the
// reload into a fresh game.
#include <algorithm>
#include <set>

#include "common/Config.h"
#include "trivia_game.h"

namespace {

const std::vector<std::string> kShapeTexts = {"Circle", "Crescent", "Diamond", "Heart",  "Hexagon",
                                              "Oval",   "Rectangle", "Square", "Star", "Triangle"};

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

class TriviaGame : public TriviaTest {
protected:
    // Every answer object shows a picture of its own shape, and no shape comes twice.
    void expect_fresh_deal() {
        ASSERT_EQ(answers(), 6);
        std::set<std::string> names;
        for (int i = 0; i < answers(); ++i) {
            sp::ObjectRef a = answer(i);
            SCOPED_TRACE(a->name());
            EXPECT_TRUE(a->active_self());
            auto k = std::find(kShapeTexts.begin(), kShapeTexts.end(), a->name());
            ASSERT_NE(k, kShapeTexts.end());
            names.insert(a->name());
            const auto& pictures = Controller_Triva::ObjectSprites.at(static_cast<std::size_t>(k - kShapeTexts.begin()));
            sp::Sprite shown = a->get_component<sp::SpriteRenderer>()->sprite;
            EXPECT_NE(std::find(pictures.begin(), pictures.end(), shown), pictures.end()) << shown.name();
        }
        EXPECT_EQ(names.size(), 6u);
        EXPECT_EQ(controller().ShapeTexts.count(), 4);
    }
};

TEST_F(TriviaGame, FiveRightAnswersFillTheTrolleyRideOffAndStartAFreshGame) {
    Config::AdShowIndex = 1;
    game().set_ads_ready(true);
    run_until([&] { return !controller().TouchThe->text.empty(); });
    expect_fresh_deal();

    const sp::Array<sp::Vec3> places = answer(0)->get_component<TrivaObject>()->TrollyPos;
    std::set<std::string> asked;
    double fifth_touch = 0;
    sp::ObjectRef trolley = controller().Trolly;
    const float x0 = trolley->position().x;
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        wait_touchable();
        if (HasFatalFailure()) return;
        sp::ObjectRef right = right_answer();
        EXPECT_TRUE(asked.insert(right->name()).second) << right->name() << " asked twice";
        game().clear_events();
        touch(right);
        if (n == 4) fifth_touch = sp::game_time();
        EXPECT_EQ(TrivaObject::TrivaIndex, n + 1);
        EXPECT_EQ(game().clips().front(), "waves");
        EXPECT_FALSE(any_collider_on()) << "no answer takes a touch after a right one";
        game().run_seconds(0.6);
        sp::Vec3 p = right->local_position(), want = places.at(static_cast<std::size_t>(n));
        EXPECT_NEAR(p.x, want.x, 1e-4);
        EXPECT_NEAR(p.y, want.y, 1e-4);
        EXPECT_NEAR(right->local_scale().x, 0.3f, 1e-4);
        EXPECT_NEAR(right->local_scale().y, 0.3f, 1e-4);
        EXPECT_EQ(right->get_component<sp::SpriteRenderer>()->sorting_order, 1);
    }

    // The sixth object's shape is asked while the trolley leaves.
    sp::ObjectRef last;
    for (int i = 0; i < answers(); ++i)
        if (!asked.count(answer(i)->name())) last = answer(i);
    ASSERT_TRUE(last.alive());
    std::string last_name = last->name();
    std::string key = last_name;
    key[0] = static_cast<char>(std::tolower(key[0]));
    ASSERT_TRUE(run_until([&] { return question() == last_name; }, 400));
    game().run_frames(2);
    EXPECT_TRUE(contains(game().clips(), key));

    // Every answer object rides on the trolley, which slides left at 5 units a second.
    const sp::Vec3 last_world = last->position();
    const float x_now = trolley->position().x;
    while (sp::game_time() - fifth_touch < 3.0) game().run_frames(1);
    const double moving = sp::game_time() - fifth_touch - 1.6;
    EXPECT_NEAR(x0 - trolley->position().x, 5 * moving, 5 * 2.5 / 60);
    for (int i = 0; i < answers(); ++i) EXPECT_EQ(answer(i)->parent(), trolley);
    EXPECT_NEAR(last_world.x - last->position().x, x_now - trolley->position().x, 1e-3);
    EXPECT_NEAR(last->position().y, last_world.y, 1e-3);

    ASSERT_TRUE(run_until([&] { return !game().events_of("scene").empty(); }, 300));
    auto ads = game().events_of("ad");
    ASSERT_EQ(ads.size(), 1u) << "one advert request per game";
    EXPECT_TRUE(ads[0]["shown"].get<bool>());
    EXPECT_EQ(Config::AdShowIndex, 1) << "the game's end does not count";
    EXPECT_EQ(game().events_of("scene")[0]["name"], "Triva");
    EXPECT_EQ(TrivaObject::TrivaIndex, 0);
    EXPECT_TRUE(contains(game().logs(), "0"));

    // The new game deals again.
    game().run_seconds(1.3);
    expect_fresh_deal();
    EXPECT_EQ(game().events_of("ad").size(), 1u);
}

TEST_F(TriviaGame, FifthAnswerTimeline) {
    wait_touchable();
    TrivaObject::TrivaIndex = 4;
    sp::ObjectRef right = right_answer();
    sp::ObjectRef trolley = controller().Trolly;
    const float x0 = trolley->position().x;
    game().clear_events();
    touch(right);
    const double touched = sp::game_time();
    EXPECT_EQ(game().clips(), (std::vector<std::string>{"waves", "waves"}));

    // The praise clip comes 0.6 s later, then "trolley" and the next question.
    ASSERT_TRUE(run_until([&] { return game().clips().size() > 2; }));
    const double praised = sp::game_time() - touched;
    EXPECT_NEAR(praised, 0.6, 1.5 / 60);
    const std::string praise = game().clips().at(2);
    const float L = clip_length(praise);
    ASSERT_GT(L, 0) << praise;
    EXPECT_TRUE(std::find_if(TrivaObject::AppreciateSounds.begin(), TrivaObject::AppreciateSounds.end(),
                             [&](const sp::AudioClip& c) { return c.name() == praise; }) !=
                TrivaObject::AppreciateSounds.end());

    ASSERT_TRUE(run_until([&] { return game().clips().size() > 3; }));
    EXPECT_EQ(game().clips().at(3), "trolley");
    EXPECT_NEAR(sp::game_time() - touched, 0.6 + L, 1.5 / 60);
    EXPECT_EQ(controller().TouchThe->text, "T") << "the next question starts with it";

    sp::Vec3 p = right->local_position();
    EXPECT_NEAR(p.x, 4.15f, 1e-4);
    EXPECT_NEAR(p.y, -2.5f, 1e-4);

    // From 1.6 s the trolley moves and every frame switches the colliders off again.
    int longest_on = 0, on = 0;
    bool moved_early = false;
    while (sp::game_time() - touched < 4.4) {
        game().run_frames(1);
        const double t = sp::game_time() - touched;
        if (t < 1.58 && trolley->position().x != x0) moved_early = true;
        if (t > 1.7) {
            on = any_collider_on() ? on + 1 : 0;
            longest_on = std::max(longest_on, on);
        }
    }
    EXPECT_FALSE(moved_early);
    EXPECT_LT(trolley->position().x, x0 - 10);
    EXPECT_LE(longest_on, 1);

    ASSERT_TRUE(run_until([&] { return !game().events_of("scene").empty(); }, 60));
    EXPECT_NEAR(game().events_of("scene")[0]["t"].get<double>() - touched, 4.6, 2.5 / 60);
}

}  // namespace

// The fifth answer leaves the count at 5 until the ride ends; a child who goes home
// during the ride must not find the next game's trolley leaving before any question.
TEST_F(TriviaGame, AGameLeftDuringTheRideDoesNotCarryItsFullTrolleyIntoTheNext) {
    TrivaObject::TrivaIndex = 5;  // as the fifth right answer leaves it
    game().run_seconds(1.0);
    open("InitialisingScene");
    game().run_seconds(1.0);
    open("Triva");  // straight in, not through the menu's button, which resets it too
    game().run_seconds(3.0);
    EXPECT_EQ(TrivaObject::TrivaIndex, 0);
    for (int i = 0; i < answers(); ++i)
        EXPECT_NE(answer(i)->parent(), controller().Trolly) << answer(i)->name() << " rides off before any answer";
    EXPECT_EQ(game().events_of("ad").size(), 0u) << "no game ended";
    EXPECT_LT(engine().routine_count(), 20u);
}
