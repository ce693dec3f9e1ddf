// Judging single touches: the question's timing, wrong answers, and the edges of the
// trolley's five places.
#include <algorithm>

#include "trivia_game.h"

namespace {

// The typing is timed in frames and the touches in seconds, both counted from the frame in which
// the first letter shows.
TEST_F(TriviaTest, QuestionIsTypedOneCharacterPerFrameAndTouchesComeLater) {
    ASSERT_TRUE(run_until([&] { return !controller().TouchThe->text.empty(); }));
    const double asked = sp::game_time();
    // Six objects at 0.2 s apiece give 1.2 s from the opening; two and a half frames of slack
    // cover the rounding to whole frames.
    EXPECT_NEAR(asked - opened_at, 6 * 0.2, 2.5 / 60) << "after the six objects popped in";
    EXPECT_FALSE(any_collider_on());

    // One character a frame through the three lines.
    std::string typed;
    // Starts at 1 because the first letter already stands on screen when run_until returns.
    int frames = 1;
    // right_answer compares whole names, so it stays null for a half-typed name and the loop stops
    // in the frame of the last letter.
    while (controller().QuestionShape->text.empty() || !right_answer().alive()) {
        game().run_frames(1);
        ++frames;
        ASSERT_LT(frames, 100);
    }
    const std::string name = question();
    EXPECT_EQ(controller().TouchThe->text, "Touch the");
    EXPECT_EQ(controller().ShapedObj->text, "shaped object of");
    // The first two lines hold 9 and 16 characters, spaces included, so "Star" would take 9 + 16 +
    // 4 = 29 frames.
    EXPECT_EQ(frames, 9 + 16 + static_cast<int>(name.size()));
    // Cleared after the last letter, so the clip found below must have been played in the one
    // frame that follows.
    game().clear_events();
    game().run_frames(1);
    std::string key = name;
    key[0] = static_cast<char>(std::tolower(key[0]));
    EXPECT_EQ(game().clips(), std::vector<std::string>{key});

    ASSERT_TRUE(run_until([&] { return any_collider_on(); }));
    // The 1.5 s run from the first letter, not the last, so the length of the name does not change
    // them.
    EXPECT_NEAR(sp::game_time() - asked, 1.5, 1.5 / 60);
    EXPECT_TRUE(all_colliders_on());
}

// A touch is judged against the letters typed so far, so even the object being asked for is wrong
// until its name is complete.
TEST_F(TriviaTest, TouchingTheRightObjectWhileItsNameIsTypedIsWrong) {
    ASSERT_TRUE(run_until([&] { return controller().QuestionShape->text.size() == 2; }));
    sp::ObjectRef asked;
    // rfind(..., 0) == 0 is a prefix test. Two names can share their first letters, as "Heart" and
    // "Hexagon" do; the last match is kept, and either one is wrong at this point.
    for (int i = 0; i < answers(); ++i)
        if (answer(i)->name().rfind(question(), 0) == 0) asked = answer(i);
    ASSERT_TRUE(asked.alive());
    // The colliders are still off while the question is typed, so they are switched on by hand to
    // let the touch through.
    controller().EnableColliders();
    game().clear_events();
    touch(asked);
    // touch ran a frame in which another letter may have appeared; the name must still be
    // incomplete, or the wrong answer would prove nothing.
    EXPECT_NE(question(), asked->name());
    EXPECT_EQ(game().clips(), std::vector<std::string>{"Wrong Snap"});
    EXPECT_EQ(TrivaObject::TrivaIndex, 0);
}

TEST_F(TriviaTest, WrongTouchLocksOnlyThatObjectForAMoment) {
    wait_touchable();
    const std::string asked = question();
    // Both are picked before any touch, and the differing skip counts make them two different
    // objects.
    sp::ObjectRef a = wrong_answer(0), b = wrong_answer(1);
    const sp::Vec3 home = a->position();
    game().clear_events();
    touch(a);
    const double touched = sp::game_time();
    EXPECT_EQ(game().clips(), std::vector<std::string>{"Wrong Snap"});
    EXPECT_FALSE(collider_on(a));
    for (int i = 0; i < answers(); ++i)
        if (answer(i) != a) {
            EXPECT_TRUE(collider_on(answer(i))) << answer(i)->name();
        }

    // A second touch on the locked object does nothing; another object answers.
    game().run_seconds(0.3);
    // The tap itself must still be accepted by the game, since touch asserts it; the lock shows
    // only in the missing second clip.
    touch(a);
    game().run_frames(1);
    EXPECT_EQ(game().clips().size(), 1u);
    touch(b);
    ASSERT_EQ(game().clips().size(), 2u);
    EXPECT_EQ(last_clip(), "Wrong Snap");

    while (sp::game_time() - touched < 0.58) game().run_frames(1);
    // The lock lasts about 0.6 s: still off just before 0.58 s have passed, on again from 0.62 s.
    // The gap between the two checks is a little over two frames.
    EXPECT_FALSE(collider_on(a));
    while (sp::game_time() - touched < 0.62) game().run_frames(1);
    EXPECT_TRUE(collider_on(a));
    EXPECT_EQ(question(), asked) << "a wrong touch leaves the question";
    EXPECT_EQ(TrivaObject::TrivaIndex, 0);
    EXPECT_NEAR(sp::distance(a->position(), home), 0, 1e-4) << "the shake ends where it began";
}

TEST_F(TriviaTest, AnObjectInTheTrolleyIsAWrongAnswerAfterwards) {
    wait_touchable();
    // Kept in a variable because right_answer() follows the shown question and will name another
    // object once the next one is typed.
    sp::ObjectRef first = right_answer();
    touch(first);
    // The right touch switched the colliders off, so this waits for the next question, when the
    // placed object takes touches again as well.
    wait_touchable();
    game().run_seconds(0.1);
    const sp::Vec3 placed = first->local_position();
    game().clear_events();
    touch(first);
    EXPECT_EQ(game().clips(), std::vector<std::string>{"Wrong Snap"});
    // Longer than the 0.6 s lock, so the shake is over and the object must be back on its place.
    game().run_seconds(0.7);
    EXPECT_NEAR(sp::distance(first->local_position(), placed), 0, 1e-4);
    EXPECT_EQ(TrivaObject::TrivaIndex, 1);
}

// An index of 5 lies past the last of the places 0 to 4, so the answer is accepted with its sound
// but the object is neither moved nor shrunk.
TEST_F(TriviaTest, RightAnswerWithTheTrolleyFullHasNoPlace) {
    wait_touchable();
    // Only possible with six or more objects, while the departure has not yet begun.
    TrivaObject::TrivaIndex = 5;
    sp::ObjectRef right = right_answer();
    const sp::Vec3 where = right->local_position(), scale = right->local_scale();
    const std::string asked = question();
    game().clear_events();
    touch(right);
    EXPECT_EQ(game().clips(), std::vector<std::string>{"waves"});
    EXPECT_FALSE(any_collider_on());
    // More than twice the 0.6 s in which a right answer normally reaches its place, so a late
    // move, praise clip or new question would show.
    game().run_seconds(1.3);
    EXPECT_EQ(TrivaObject::TrivaIndex, 5);
    EXPECT_EQ(right->local_position(), where);
    EXPECT_EQ(right->local_scale(), scale);
    EXPECT_EQ(question(), asked) << "no new question";
    EXPECT_EQ(game().clips(), std::vector<std::string>{"waves"});
}

TEST_F(TriviaTest, SpokenNameIsTheLineWithALowerCaseFirstLetter) {
    wait_touchable();
    // Differs from the catalogue's "hexagon" only in its first letter, to show that the lookup
    // respects case.
    const sp::ClipAsset& capitalised =
        engine().assets().add_clip({.id = "test/Hexagon", .name = "Hexagon", .file = {}, .length = 0.5f});
    const sp::Array<sp::AudioClip> catalogue = Controller_Triva::ShapeNameClips;
    // only_capitalised swaps the catalogue for a list holding just the capitalised clip; spoken is
    // the complete list of clips expected.
    struct Case { const char* what; const char* line; bool only_capitalised; std::vector<std::string> spoken; };
    const Case cases[] = {
        {"catalogue clip found", "Hexagon", false, {"hexagon"}},
        {"capitalised clip not found", "Hexagon", true, {}},
        {"empty line speaks nothing", "", false, {}},
        {"whatever the line holds", "Star", false, {"star"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller_Triva::ShapeNameClips =
            c.only_capitalised ? sp::Array<sp::AudioClip>{sp::AudioClip(&capitalised)} : catalogue;
        // The line is written directly, without typing a question, so the spoken name depends on
        // this text alone and not on the object being asked for.
        controller().QuestionShape->text = c.line;
        game().clear_events();
        controller().PlayTrivashape();
        EXPECT_EQ(game().clips(), c.spoken);
    }
    // The list is static and outlives this test. The loop uses EXPECT, which does not return, so
    // this line is reached even after a mismatch.
    Controller_Triva::ShapeNameClips = catalogue;
}

TEST_F(TriviaTest, NoShapeLeftToAskTypesNothing) {
    wait_touchable();
    controller().questionshapes.clear();
    controller().RemoveQuestion();
    game().clear_events();
    controller().AskQuestion();
    // Long enough for a whole question: at one letter a frame even "Rectangle" needs only 34
    // frames.
    game().run_seconds(1);
    EXPECT_EQ(controller().TouchThe->text, "");
    EXPECT_EQ(controller().ShapedObj->text, "");
    EXPECT_EQ(question(), "");
    EXPECT_TRUE(game().clips().empty());
}

}  // namespace
