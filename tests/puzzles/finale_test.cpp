// The finale after the fourth snap: its timeline, the balloons, the advert request and
// the finished picture's tap response.
#include <cmath>
#include <algorithm>
#include <set>

#include "platform/render/ui.h"
#include "platform/tween/tween.h"
#include "presentation/Animations.h"
#include "puzzles/BalloonFaster.h"
#include "puzzles/DestroyBalloon.h"
#include "puzzles/PuzzleObject.h"
#include "puzzles/puzzle_fixture.h"

struct DestroyBalloonTestAccess {
    static void Blast(DestroyBalloon& d) { d.start_routine(d.BalloonBlast()); }
};

namespace {

class FinaleTest : public PuzzleFixture {
protected:
    // Solves the puzzle by dragging every piece home; returns the time of the frame
    // that found the fourth snap.
    double solve(const std::string& scene) {
        open_ready(scene);
        game().clear_events();
        solve_all();
        return log_time("Final animation");
    }
    sp::ObjectRef balloon(int i) { return obj("Puzzles_Controller.Balloons[" + std::to_string(i) + "]"); }
};

TEST_F(FinaleTest, WholePuzzleByDragsFollowsTheTimeline) {
    open_ready("Puzzle_Heart");
    game().clear_events();
    for (int n = 1; n <= 3; ++n) {
        drag_piece(n, target(n));
        EXPECT_EQ(Config::ObjectCount, n);
    }
    EXPECT_TRUE(std::isnan(log_time("Final animation")));
    drag_piece(4, target(4));
    const double F = log_time("Final animation");
    ASSERT_FALSE(std::isnan(F));
    EXPECT_EQ(Config::ObjectCount, 0) << "the controller resets the count when it fires";
    EXPECT_EQ(log_count("1") + log_count("2") + log_count("3") + log_count("4"), 4);

    sp::ObjectRef picture = obj("Puzzles_Controller.ShadowObject");
    sp::ObjectRef label = obj("Puzzles_Controller.VehicleText");
    const float authored = picture->local_scale().x;
    EXPECT_FALSE(label->active_self());

    // F + 1.5 s: pieces hidden, the finished picture and label spring in, name said.
    const double hidden = run_until([&] { return !piece(1)->active_self(); }, 3);
    EXPECT_NEAR(hidden - F, 1.5, 1.5 * kFrame);
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(piece(n)->active_self());
    EXPECT_EQ(picture->get_component<sp::SpriteRenderer>()->sprite.name(), "heart");
    EXPECT_TRUE(label->active_self());
    EXPECT_EQ(label->child(0)->get_component<sp::Text>()->text, "Heart");
    EXPECT_EQ(game().clips().back(), "heart");
    EXPECT_LT(picture->local_scale().x, 1.0f) << "springs in from nothing";
    game().run_seconds(1.0);
    EXPECT_NEAR(picture->local_scale().x, authored, 1e-4f);
    EXPECT_NEAR(label->local_scale().x, 1.0f, 1e-4f);

    // Balloons one every 0.2 s from F + 2.5 s, praise playing alongside.
    std::vector<double> released;
    for (int i = 0; i < 10; ++i) {
        sp::ObjectRef b = balloon(i);
        released.push_back(run_until([&] { return collider_on(b); }, 3));
        EXPECT_FLOAT_EQ(b->get_component<sp::Rigidbody2D>()->gravity_scale(), -0.2f);
    }
    EXPECT_NEAR(released[0] - F, 2.5, 1.5 * kFrame);
    for (int i = 1; i < 10; ++i) EXPECT_NEAR(released[i] - released[i - 1], 0.2, 1.5 * kFrame) << i;
    EXPECT_NEAR(released[9] - F, 4.3, 3 * kFrame);
    std::string praise;
    EXPECT_TRUE(played_any_of("praise/", &praise));
    // Released balloons drift upwards.
    game().run_seconds(0.5);
    EXPECT_GT(balloon(0)->position().y, -6.0f);
    EXPECT_EQ(balloon(0)->get_component<sp::SpriteRenderer>()->sorting_order, 3);

    // The advert is asked for 3 s after the last balloon: F + 7.5 s.
    const double ad = run_until([&] { return !game().events_of("ad").empty(); }, 4);
    EXPECT_NEAR(ad - F, 7.5, 3 * kFrame);

    // Tappable after the praise clip and 5 s more.
    float praise_length = 0;
    for (const auto& [id, asset] : engine().assets().clips())
        if (asset.name == praise) praise_length = asset.length;
    const double tappable = run_until([&] { return collider_on(picture); }, 8);
    EXPECT_NEAR(tappable - F, 2.5 + praise_length + 5, 3 * kFrame);
}

TEST_F(FinaleTest, TenBalloonCopiesAppearAtTheStartPlaces) {
    const double F = solve("Puzzle_Diamond");
    ASSERT_FALSE(std::isnan(F));
    std::set<std::pair<float, float>> places;
    for (int i = 0; i < 10; ++i) places.insert({balloon(i)->position().x, balloon(i)->position().y});
    const auto before = engine().object_count();
    game().run_seconds(4.5);
    EXPECT_EQ(engine().object_count(), before + 10);
    // Each copy was made at one of the start places; balloons only rise, so x tells it.
    int copies = 0;
    for (int k = 1; k <= 10; ++k) {
        auto all = engine().find_all("Balloon" + std::to_string(k));
        for (std::size_t j = 1; j < all.size(); ++j) {
            ++copies;
            const float x = all[j]->position().x;
            EXPECT_TRUE(std::any_of(places.begin(), places.end(), [&](auto p) { return std::abs(p.first - x) < 1e-4f; }));
        }
    }
    EXPECT_EQ(copies, 10) << "all copies are of one balloon, which keeps its name";
}

TEST_F(FinaleTest, ReleasedBalloonShootsUpWhenTapped) {
    ASSERT_FALSE(std::isnan(solve("Puzzle_Star")));
    game().run_seconds(4.6);  // all ten are out and rising
    sp::ObjectRef b = balloon(9);
    ASSERT_TRUE(collider_on(b));
    game().clear_events();
    // Wait until it is mid-screen, clear of the corner buttons.
    run_until([&] { return b->position().y > 0; }, 4);
    ASSERT_GT(b->position().y, 0);
    ASSERT_TRUE(game().tap(b));
    game().run_frames(2);
    EXPECT_EQ(clip_count("Rocket"), 1);
    EXPECT_FLOAT_EQ(b->get_component<sp::Rigidbody2D>()->gravity_scale(), -10.0f);
}

TEST_F(FinaleTest, FinishedPictureAnswersTapsAndReturnsExactly) {
    ASSERT_FALSE(std::isnan(solve("Puzzle_Hexagon")));
    sp::ObjectRef picture = obj("Puzzles_Controller.ShadowObject");
    run_until([&] { return collider_on(picture); }, 12);
    ASSERT_TRUE(collider_on(picture));
    auto po = picture->get_component<PuzzleObject>();
    const sp::Vec3 rest_pos = po->Initialpos;
    const sp::Vec3 rest_scale = po->initialScale;

    std::set<std::string> motions;
    for (int tap = 0; tap < 12 && motions.size() < 3; ++tap) {
        game().clear_events();
        ASSERT_TRUE(game().tap(picture));
        game().run_frames(1);
        const double tapped = now();
        EXPECT_FALSE(collider_on(picture)) << "locked from the tap on";
        EXPECT_EQ(clip_count("hexagon"), 1);
        auto logs = game().logs();
        ASSERT_FALSE(logs.empty());
        ASSERT_TRUE(logs.back() == "1" || logs.back() == "2" || logs.back() == "3") << logs.back();
        motions.insert(logs.back());
        EXPECT_FALSE(picture->get_component<Animations>()->halt);

        const double unlocked = run_until([&] { return collider_on(picture); }, 3);
        EXPECT_NEAR(unlocked - tapped, 2.0, 2.5 * kFrame);
        game().run_seconds(1.6);  // the sway's turn back upright, if it swayed
        EXPECT_TRUE(picture->get_component<Animations>()->halt);
        EXPECT_NEAR(picture->position().x, rest_pos.x, 1e-4f) << "motion " << logs.back();
        EXPECT_NEAR(picture->position().y, rest_pos.y, 1e-4f) << "motion " << logs.back();
        EXPECT_NEAR(picture->local_scale().x, rest_scale.x, 1e-4f);
        const float z = sp::wrap_degrees(picture->euler_angles().z);
        EXPECT_NEAR(std::min(z, 360 - z), 0.0f, 0.05f) << "motion " << logs.back();
    }
    EXPECT_EQ(motions.size(), 3u) << "every motion was picked within twelve taps";
}

TEST_F(FinaleTest, PictureIsNotTappableBeforeTheEnd) {
    open_ready("Puzzle_Rectangle");
    sp::ObjectRef picture = obj("Puzzles_Controller.ShadowObject");
    game().clear_events();
    ASSERT_TRUE(game().tap(picture));
    game().run_frames(2);
    EXPECT_EQ(clip_count("rectangle"), 0);
    EXPECT_TRUE(picture->get_component<Animations>()->halt);
}

TEST_F(FinaleTest, FourMoreSnapsStartItAgain) {
    open_ready("Puzzle_Oval");
    Config::ObjectCount = 4;
    game().run_frames(1);
    EXPECT_EQ(log_count("Final animation"), 1);
    EXPECT_EQ(Config::ObjectCount, 0);
    Config::ObjectCount = 5;
    game().run_frames(1);
    EXPECT_EQ(log_count("Final animation"), 2);
}

TEST_F(FinaleTest, ShortBalloonListAndNoPraiseStillFinish) {
    // Scene data that breaks the finale's expectations must not crash it: fewer than
    // ten balloons and an empty praise list leave gaps, and the finale runs to its end.
    open_ready("Puzzle_Heart");
    sp::Array<sp::ObjectRef> few;
    for (int i = 0; i < 3; ++i) few.push_back(controller()->Balloons[static_cast<std::size_t>(i)]);
    controller()->Balloons = few;
    Puzzles_Controller::AppreciateSounds = sp::Array<sp::AudioClip>(std::vector<sp::AudioClip>{});
    game().clear_events();
    solve_all();
    const double F = log_time("Final animation");
    ASSERT_FALSE(std::isnan(F));
    const double ad = run_until([&] { return !game().events_of("ad").empty(); }, 9);
    EXPECT_NEAR(ad - F, 7.5, 3 * kFrame);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(collider_on(few[static_cast<std::size_t>(i)]));
    const double tappable = run_until([&] { return collider_on(obj("Puzzles_Controller.ShadowObject")); }, 8);
    EXPECT_NEAR(tappable - F, 2.5 + 5, 3 * kFrame) << "no praise clip: nothing to wait for";
}

TEST_F(FinaleTest, BalloonPopShowsTheBurstAndFadesOut) {
    open_ready("Puzzle_Circle");
    sp::ObjectRef b = balloon(3);
    auto r = b->get_component<sp::SpriteRenderer>();
    // The collider was fitted to the balloon's picture.
    EXPECT_EQ(b->get_component<sp::BoxCollider2D>()->size(), r->sprite.size());
    b->get_component<sp::BoxCollider2D>()->set_enabled(true);
    DestroyBalloonTestAccess::Blast(*b->get_component<DestroyBalloon>().get());
    EXPECT_EQ(r->sprite.name(), "BalloonPop");
    EXPECT_EQ(r->sorting_order, 4);
    EXPECT_FALSE(collider_on(b));
    // After a 0.1 s pause the alpha steps down by 0.1 at the end of every frame (1.1
    // and 1.0 fall in the frame the pause ends), down to 0.
    std::vector<float> alphas;
    const double start = now();
    double first = 0;
    while (now() - start < 0.5) {
        game().run_frames(1);
        if (r->color.a < 1.0f) {
            if (alphas.empty()) first = now() - start;
            alphas.push_back(r->color.a);
        }
    }
    EXPECT_NEAR(first, 0.1 + kFrame, 1.5 * kFrame);
    ASSERT_GE(alphas.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(alphas[i], (9 - i) / 10.0f, 1e-6f) << i;
    for (std::size_t i = 10; i < alphas.size(); ++i) EXPECT_EQ(alphas[i], 0.0f);
    EXPECT_NEAR(b->local_scale().x, 2.0f, 1e-4f);
    EXPECT_TRUE(b.alive()) << "the balloon stays, fully transparent";
}

}  // namespace
