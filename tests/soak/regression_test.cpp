// Faults the soak's way of playing (leaving in the middle of things) found in the game,
// kept fixed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/backend/headless/headless_game.h"
#include "platform/core/reflection.h"
#include "platform/physics/box_collider_2d.h"
#include "trivia/Controller_Triva.h"
#include "trivia/TrivaObject.h"

namespace {

class LeavingMidway : public ::testing::Test {
protected:
    void SetUp() override {
        TrivaObject::TrivaIndex = 0;
        game_ = std::make_unique<sp::headless::HeadlessGame>(
            sp::headless::Options{.asset_root = SHAPEPLAY_ASSET_DIR, .seed = 5});
        ASSERT_FALSE(game_->error()) << *game_->error();
        ASSERT_FALSE(game_->start("InitialisingScene"));
    }
    void TearDown() override {
        game_.reset();
        TrivaObject::TrivaIndex = 0;
    }
    void open(const std::string& scene) {
        game_->engine().load_scene(scene);
        game_->run_frames(1);
        ASSERT_EQ(game_->engine().active_scene(), scene);
    }
    Controller_Triva& trivia() {
        return *static_cast<Controller_Triva*>(game_->engine().first_component(sp::type_info_of<Controller_Triva>()));
    }
    // The answer the typed question asks for, once it takes touches.
    sp::ObjectRef touchable_right_answer() {
        for (int f = 0; f < 900; ++f) {
            for (sp::ObjectRef a : trivia().ShapeObjects)
                if (a->name() == trivia().QuestionShape->text && a->get_component<sp::BoxCollider2D>()->enabled())
                    return a;
            game_->run_frames(1);
        }
        return {};
    }
    std::unique_ptr<sp::headless::HeadlessGame> game_;
};

// The fifth right answer sets TrivaObject::TrivaIndex to 5, and only the end of the
// trolley's ride (4.6 s later) set it back to 0. A child who pressed home during the
// ride left it at 5, so the next trivia game sent the trolley off at once, with
// routines piling up every frame, before a single question was answered.
TEST_F(LeavingMidway, HomeDuringTheTrolleyRideLeavesTheNextTriviaGameAlone) {
    open("Triva");
    for (int n = 0; n < 5; ++n) {
        sp::ObjectRef right = touchable_right_answer();
        ASSERT_TRUE(right.alive()) << "no touchable question for answer " << n;
        ASSERT_TRUE(game_->tap(right));
        game_->run_frames(2);
    }
    ASSERT_EQ(TrivaObject::TrivaIndex, 5);
    game_->run_seconds(2.0);  // the trolley is on its way
    ASSERT_TRUE(game_->tap(game_->object("HomeButton")));
    game_->run_seconds(2.0);
    ASSERT_EQ(game_->engine().active_scene(), "InitialisingScene");

    open("Triva");
    game_->run_seconds(3.0);
    EXPECT_EQ(TrivaObject::TrivaIndex, 0) << "a new trivia game starts with an empty trolley";
    for (sp::ObjectRef a : trivia().ShapeObjects)
        EXPECT_NE(a->parent(), trivia().Trolly) << a->name() << " rides off before any answer";
    EXPECT_LT(game_->engine().routine_count(), 20u);
}

}  // namespace
