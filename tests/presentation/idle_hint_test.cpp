// Hints for a stuck child, played through the real activities: when they come, what
// they point at, that following them works, and when they stay away.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "common/Config.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/scene_fade.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"
#include "presentation/IdleHint.h"
#include "puzzles/PartScript.h"
#include "sort_it_out/Controller_SortItOut.h"
#include "sort_it_out/MatchObj.h"
#include "support/game_fixture.h"
#include "trivia/Controller_Triva.h"
#include "trivia/TrivaObject.h"

namespace {

constexpr double kFrame = 1.0 / 60;

struct Activity {
    const char* scene;
    const char* name;
    const char* move;  // "drag": a hand shows it; "sway": the answer sways
};
void PrintTo(const Activity& a, std::ostream* os) { *os << a.name; }

const Activity kActivities[] = {
    {"SortItOut", "SortItOut", "drag"},
    {"Triva", "Trivia", "sway"},
    {"Puzzle_Star", "Puzzles", "drag"},
};

struct Hint {
    sp::Json event;
    double at;
    double quiet;  // seconds since the scene last moved or sounded, before the hint
};

class IdleHintTest : public GameFixture, public ::testing::WithParamInterface<Activity> {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        if (HasFatalFailure()) return;
        IdleHint::Enabled = true;
        TrivaObject::TrivaIndex = 0;
        Config::ObjectCount = 0;
        Config::AdShowIndex = 0;
    }
    void TearDown() override {
        IdleHint::Enabled = true;
        TrivaObject::TrivaIndex = 0;
        GameFixture::TearDown();
    }

    double now() { return engine().time(); }

    // Something of the scene's own moves or speaks this frame.
    bool scene_busy() {
        if (sp::tween::running_total() > 0) return true;
        if (sp::SceneFade* fade = sp::SceneFade::current(); fade && fade->active()) return true;
        bool sounding = false;
        engine().for_each_object([&](sp::GameObject& g) {
            if (auto a = g.get_component<sp::AudioSource>(); a && a->is_playing()) sounding = true;
        });
        return sounding;
    }

    // Runs frame by frame for up to s seconds, collecting hints with the quiet time
    // before each; stops at the first hint when asked to.
    std::vector<Hint> watch(double s, bool stop_at_first = false) {
        std::vector<Hint> hints;
        const double end = now() + s;
        std::size_t seen = game().events().size();
        while (now() < end - 1e-9) {
            game().run_frames(1);
            const auto& ev = game().events();
            for (; seen < ev.size(); ++seen)
                if (ev[seen].value("event", "") == "hint")
                    hints.push_back({ev[seen], now(), now() - last_busy_});
            if (scene_busy() || (hint() && hint()->showing())) last_busy_ = now();
            if (stop_at_first && !hints.empty()) break;
        }
        return hints;
    }

    IdleHint* hint() {
        return static_cast<IdleHint*>(engine().first_component(sp::type_info_of<IdleHint>()));
    }
    std::vector<sp::Json> hint_events() { return game().events_of("hint"); }
    bool clip_started_at(const std::string& name, double t) {
        for (const auto& e : game().events_of("clip"))
            if (e["name"] == name && std::abs(e["t"].get<double>() - t) < kFrame / 2) return true;
        return false;
    }
    bool saying(const std::string& line) {
        auto voice = sp::find("AudioSource")->get_component<sp::AudioSource>();
        return voice->is_playing() && voice->clip.valid() && voice->clip.name() == line;
    }
    sp::Vec2 screen_of(sp::Vec3 world) {
        sp::Vec3 s = sp::Camera::main()->world_to_screen(world);
        return {s.x, s.y};
    }
    void finish_input() { game().run_frames(static_cast<int>(game().scheduled_input_frames())); }

    double last_busy_ = 0;
};

// In every activity: the first hint waits for a full quiet spell after the scene's
// own fly-ins, pop-ins, typing and voice; it points at something the child can do now;
// the first touch ends it at once; and doing what it shows works.
TEST_P(IdleHintTest, ComesAfterTheQuietSpellPointsAtARightMoveAndEndsAtTheFirstTouch) {
    const Activity a = GetParam();
    open(a.scene);
    const double opened = now();
    last_busy_ = opened;
    std::vector<Hint> hints = watch(40, true);
    ASSERT_EQ(hints.size(), 1u) << "no hint within 40 s";
    const Hint h = hints[0];
    // Not sooner; a little later where the activity takes the child's touches only a
    // moment after its own movement ends (the puzzle's pieces).
    EXPECT_GE(h.quiet, 10 - kFrame / 2) << h.event.dump();
    EXPECT_LE(h.quiet, 11) << h.event.dump();
    EXPECT_GE(h.at - opened, 10) << "the scene's own sequence was not waited out";
    EXPECT_EQ(h.event["activity"], a.name);
    EXPECT_EQ(h.event["move"], a.move);
    ASSERT_TRUE(h.event.contains("line")) << h.event.dump();
    EXPECT_TRUE(clip_started_at(h.event["line"], h.at)) << "the instruction was not spoken";

    sp::ObjectRef target = obj(h.event["target"].get<std::string>());
    ASSERT_TRUE(target.alive());
    const sp::Vec3 target_home = target->position();
    const double rest_angle = target->world_angle_z();

    if (std::string(a.move) == "drag") {
        sp::ObjectRef to = obj(h.event["to"].get<std::string>());
        ASSERT_TRUE(to.alive());
        if (std::string(a.name) == "SortItOut") {
            // The game's own rule for a match: the picture is named after its row's shape.
            EXPECT_EQ(h.event["target"].get<std::string>(), to->name() + "_Match");
            EXPECT_FALSE(target->get_component<MatchObj>()->is_placed());
            EXPECT_LT(target->local_position().x, 20) << "a waiting picture, out of reach";
        } else {
            EXPECT_EQ(to, target->get_component<PartScript>()->shadowObj);
        }
        // Half-way through the glide the hand is between the target and its place,
        // and the target itself has not moved.
        game().run_seconds(0.9);
        ASSERT_TRUE(saying(h.event["line"]));
        sp::ObjectRef hand = hint()->hand();
        ASSERT_TRUE(hand->active_self());
        const sp::Vec3 tip = hand->position() + sp::Vec3{-0.04f, 0.43f, 0} * IdleHint::kHandHeight;
        const float whole = sp::distance(target_home, to->position());
        EXPECT_GT(sp::distance(tip, target_home), 0.2f * whole);
        EXPECT_LT(sp::distance(tip, to->position()), 0.8f * whole);
        EXPECT_EQ(target->position(), target_home);
        sp::ObjectRef ghost = hint()->ghost();
        ASSERT_TRUE(ghost->active_self());
        EXPECT_EQ(ghost->get_component<sp::SpriteRenderer>()->sprite, target->get_component<sp::SpriteRenderer>()->sprite);
        EXPECT_LT(sp::distance(ghost->position(), tip), 1e-3f) << "the copy is not under the fingertip";

        // Following the hint: the touch down ends it in its own frame, the drop matches.
        const int matched_before = Controller_SortItOut::matchindex, snapped_before = Config::ObjectCount;
        ASSERT_TRUE(game().drag(target, to, 0.5));
        game().run_frames(1);
        EXPECT_FALSE(hand->active_self()) << "the hand stayed after the touch";
        EXPECT_FALSE(ghost->active_self());
        EXPECT_FALSE(hint()->showing());
        EXPECT_FALSE(saying(h.event["line"])) << "the instruction went on after the touch";
        finish_input();
        game().run_seconds(0.3);
        if (std::string(a.name) == "SortItOut")
            EXPECT_EQ(Controller_SortItOut::matchindex, matched_before + 1);
        else
            EXPECT_EQ(Config::ObjectCount, snapped_before + 1);
    } else {
        // The right answer: the question on show, its name said again.
        auto* trivia = static_cast<Controller_Triva*>(engine().first_component(sp::type_info_of<Controller_Triva>()));
        ASSERT_NE(trivia, nullptr);
        const std::string asked = trivia->QuestionShape->text;
        EXPECT_EQ(h.event["target"], asked);
        std::string said = asked;
        said[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(said[0])));
        EXPECT_EQ(h.event["line"], said);
        double widest = 0;
        for (int f = 0; f < 90; ++f) {
            game().run_frames(1);
            widest = std::max(widest, std::abs(target->world_angle_z() - rest_angle));
        }
        EXPECT_GT(widest, 5) << "the answer does not sway";
        EXPECT_LE(widest, 10 + 1e-3) << "the sway is not gentle";
        // Touching it ends the sway upright at once and answers the question.
        ASSERT_TRUE(game().tap(target));
        game().run_frames(1);
        EXPECT_FALSE(hint()->showing());
        EXPECT_NEAR(target->world_angle_z(), rest_angle, 1e-3);
        finish_input();
        game().run_seconds(0.6);
        EXPECT_EQ(TrivaObject::TrivaIndex, 1);
    }
}

// With hints off, a child left alone for a minute sees and hears none.
TEST_P(IdleHintTest, NoneWhenTurnedOff) {
    IdleHint::Enabled = false;
    open(GetParam().scene);
    std::vector<Hint> hints = watch(60);
    EXPECT_TRUE(hints.empty()) << hints.front().event.dump();
    EXPECT_FALSE(hint()->hand()->active_self());
}

INSTANTIATE_TEST_SUITE_P(Activities, IdleHintTest, ::testing::ValuesIn(kActivities),
                         [](const auto& info) { return std::string(info.param.name); });

using IdleHintTiming = IdleHintTest;

// Left alone, the child hears the hints further and further apart: each spell counts
// from the moment the last hint and its line are over, doubling up to 40 s.
TEST_F(IdleHintTiming, TheSpellDoublesAfterEachHintUpToItsLimit) {
    open("Puzzle_Star");
    last_busy_ = now();
    std::vector<Hint> hints = watch(10 + 20 + 40 + 40 + 4 * 6);
    ASSERT_EQ(hints.size(), 4u);
    const double spells[] = {10, 20, 40, 40};
    for (std::size_t i = 0; i < hints.size(); ++i) {
        SCOPED_TRACE("hint " + std::to_string(i + 1));
        // The first spell starts when the pieces take touches, a moment after they land.
        if (i == 0)
            EXPECT_GE(hints[i].quiet, spells[i]);
        else
            EXPECT_NEAR(hints[i].quiet, spells[i], 2 * kFrame);
        EXPECT_EQ(hints[i].event["target"], hints[0].event["target"]) << "the same piece is still loose";
    }
}

// A child who keeps touching (taps on empty ground every few seconds) gets no hint;
// the first hint comes a full spell after the last touch.
TEST_F(IdleHintTiming, NoneWhileTheChildKeepsTouching) {
    open("SortItOut");
    const sp::Vec2 empty = screen_of(obj("Board")->local_to_world({12, 4.7f, 0}));
    double last_touch = now();
    for (int i = 0; i < 8; ++i) {
        game().run_seconds(6);
        game().down_at(empty);
        game().up();
        finish_input();
        last_touch = now() - kFrame;
    }
    EXPECT_TRUE(hint_events().empty()) << hint_events().front().dump();
    last_busy_ = last_touch;
    std::vector<Hint> hints = watch(15, true);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NEAR(hints[0].at - last_touch, 10, 2 * kFrame);
}

// A solved puzzle has nothing left to show: no hint through the finale and after it.
TEST_F(IdleHintTiming, NoneOnceThePuzzleIsSolved) {
    open("Puzzle_Star");
    game().run_seconds(2.05);
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(game().drag(obj("piece" + std::to_string(n)), obj("piece" + std::to_string(n) + "_T"), 0.5));
        finish_input();
    }
    ASSERT_EQ(Config::ObjectCount, 0) << "the finale did not start";
    std::vector<Hint> hints = watch(60);
    EXPECT_TRUE(hints.empty()) << hints.front().event.dump();
}

// A hint never moves the game's own objects or changes what a level is: the same seed
// with and without hints gives the same level and the same pictures in the same places.
TEST_F(IdleHintTiming, ChangesNothingOfTheLevel) {
    auto snapshot = [&] {
        std::vector<sp::Json> out;
        for (int row = 1; row <= 3; ++row)
            for (int j = 0; j < 3; ++j)
                out.push_back(game().object_state(
                    obj("Controller_SortItOut.Shape_" + std::to_string(row) + "_Match[" + std::to_string(j) + "]")));
        return out;
    };
    open("SortItOut");
    game().run_seconds(45);  // two hints
    ASSERT_EQ(hint_events().size(), 2u);
    const auto with_hints = snapshot();

    TearDown();
    SetUp();
    IdleHint::Enabled = false;
    open("SortItOut");
    game().run_seconds(45);
    EXPECT_EQ(snapshot(), with_hints);
}

}  // namespace
