#include "support/game_fixture.h"

#include <algorithm>

sp::headless::Options GameFixture::options() const {
    sp::headless::Options o;
    o.asset_root = SHAPEPLAY_ASSET_DIR;
    o.seed = seed();
    return o;
}

void GameFixture::SetUp() {
    game_ = std::make_unique<sp::headless::HeadlessGame>(options());
    ASSERT_FALSE(game_->error()) << *game_->error();
    auto err = game_->start("InitialisingScene");
    ASSERT_FALSE(err) << *err;
}

void GameFixture::TearDown() {
    if (HasFailure()) std::fprintf(stderr, "[ seed ] %llu\n", static_cast<unsigned long long>(seed()));
    game_.reset();
}

void GameFixture::open(const std::string& scene) {
    engine().load_scene(scene);
    game_->run_frames(1);
    ASSERT_EQ(engine().active_scene(), scene) << "the scene did not load; see the warning events";
}

sp::ObjectRef GameFixture::obj(const std::string& query) {
    std::string err;
    sp::ObjectRef r = game_->object(query, &err);
    EXPECT_TRUE(r.alive()) << query << ": " << err;
    return r;
}

int GameFixture::clip_count(const std::string& name) const {
    auto c = game_->clips();
    return static_cast<int>(std::count(c.begin(), c.end(), name));
}

int GameFixture::log_count(const std::string& text) const {
    auto l = game_->logs();
    return static_cast<int>(std::count(l.begin(), l.end(), text));
}
