#pragma once
// A headless game with the real assets, started in "InitialisingScene" so that the
// catalogue is filled, as when the child launches the game.
//
//   class SortItOutTest : public GameFixture {};
//   TEST_F(SortItOutTest, ...) { open("SortItOut"); game().run_seconds(3.3); ... }
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/backend/headless/headless_game.h"

class GameFixture : public ::testing::Test {
protected:
    // Seed for this test's random picks; printed when a test fails.
    virtual std::uint64_t seed() const { return 7; }
    virtual sp::headless::Options options() const;

    void SetUp() override;
    void TearDown() override;

    sp::headless::HeadlessGame& game() { return *game_; }
    sp::Engine& engine() { return game_->engine(); }

    // Loads a scene as the game would (request, then the frame that applies it).
    void open(const std::string& scene);
    // The object the runner would name by this text ("Shape_1", "TYPE.FIELD[i]", ...).
    sp::ObjectRef obj(const std::string& query);
    // Number of times the clip was started since the events were last cleared.
    int clip_count(const std::string& name) const;
    int log_count(const std::string& text) const;

private:
    std::unique_ptr<sp::headless::HeadlessGame> game_;
};
