// The platform wiring: systems in place, manifest read, test adverts installed and
// removed again.
#include <gtest/gtest.h>

#include "platform/input/pointer.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/physics_system.h"
#include "platform/platform.h"
#include "platform/render/camera.h"
#include "platform/render/scene_fade.h"
#include "platform/services/ads.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_system.h"

namespace sp {
namespace {

const std::filesystem::path kAssets = SHAPEPLAY_TEST_FIXTURES "/assets";

class TouchCounter : public Component {
    SP_COMPONENT(TouchCounter)
public:
    void on_touch_down() override { ++downs; }
    int downs = 0;
};
SP_REGISTER(TouchCounter)
void TouchCounter::reflect(TypeBuilder<TouchCounter>&) {}

TEST(Platform, WiresTheSystemsAndReadsTheManifest) {
    Platform p({.asset_root = kAssets, .seed = 3});
    ASSERT_FALSE(p.error()) << *p.error();
    EXPECT_TRUE(p.engine().assets().sprite("shapes/circle").valid());
    EXPECT_EQ(p.engine().scene_dir(), (kAssets / "scenes").string());
    EXPECT_EQ(InputSystem::current(), &p.input());
    EXPECT_EQ(SceneFade::current(), &p.fade());
    EXPECT_EQ(PhysicsSystem::current(), &p.physics());
    EXPECT_EQ(TweenSystem::current(), &p.tweens());
    EXPECT_EQ(p.test_ads(), nullptr);
    EXPECT_FALSE(ad_service().is_ready("video"));
}

// A page's start reads the manifest in a step of its own: until then nothing is read,
// and then it reads as the constructor would have, errors included.
TEST(Platform, AManifestReadLaterReadsAsTheConstructorDoes) {
    Platform later({.asset_root = kAssets, .assets_later = true});
    EXPECT_FALSE(later.error());
    EXPECT_FALSE(later.engine().assets().sprite("shapes/circle").valid());
    ASSERT_FALSE(later.load_assets());
    EXPECT_TRUE(later.engine().assets().sprite("shapes/circle").valid());
    EXPECT_EQ(later.engine().scene_dir(), (kAssets / "scenes").string());

    const std::filesystem::path nowhere = kAssets / "no such folder";
    Platform eager({.asset_root = nowhere});
    Platform deferred({.asset_root = nowhere, .assets_later = true});
    ASSERT_TRUE(eager.error());
    EXPECT_FALSE(deferred.error());
    ASSERT_TRUE(deferred.load_assets());
    EXPECT_EQ(*deferred.error(), *eager.error());
    EXPECT_EQ(*deferred.load_assets(), *eager.error()) << "read once";
}

TEST(Platform, ATouchAndATweenRunThroughTheFrame) {
    Platform p({.asset_root = kAssets});
    Engine& e = p.engine();
    ObjectRef cam = e.create_object("Main Camera");
    cam->set_position({0, 0, -10});
    cam->add_component<Camera>();
    ObjectRef piece = e.create_object("Piece");
    piece->add_component<BoxCollider2D>();
    TouchCounter& t = piece->add_component<TouchCounter>();
    e.step(1.0f / 60);
    p.input().pointer_down({960, 540});
    tween::move_to(piece, {1, 0, 0}, {.time = 0.5f, .ease = Ease::linear});
    e.step(1.0f / 60);
    EXPECT_EQ(t.downs, 1);
    EXPECT_GT(piece->position().x, 0) << "the tween system advances in the frame";
}

TEST(Platform, SameSeedSameRandomness) {
    auto draws = [](std::uint64_t seed) {
        Platform p({.asset_root = kAssets, .seed = seed});
        std::vector<int> out;
        for (int i = 0; i < 8; ++i) out.push_back(p.engine().random_range(0, 1000));
        return out;
    };
    EXPECT_EQ(draws(11), draws(11));
    EXPECT_NE(draws(11), draws(12));
}

TEST(Platform, TestAdsAreInstalledAndRemovedWithThePlatform) {
    {
        Platform p({.asset_root = kAssets, .test_ads = true});
        ASSERT_NE(p.test_ads(), nullptr);
        EXPECT_EQ(&ad_service(), p.test_ads());
        EXPECT_TRUE(show_ad_if_ready("video"));
        EXPECT_EQ(p.test_ads()->shown_count(), 1);
    }
    EXPECT_FALSE(ad_service().is_ready("video")) << "no dangling service after the platform";

    Platform p({.asset_root = kAssets});
    TestAdService& ads = p.enable_test_ads();
    EXPECT_EQ(&ads, p.test_ads());
    EXPECT_EQ(&p.enable_test_ads(), &ads) << "enabling twice keeps one service";
    EXPECT_EQ(&ad_service(), &ads);
}

TEST(Platform, AMissingManifestIsAnError) {
    Platform p({.asset_root = SHAPEPLAY_TEST_FIXTURES "/no-such-assets"});
    ASSERT_TRUE(p.error());
    EXPECT_NE(p.error()->find("manifest"), std::string::npos) << *p.error();
}

}  // namespace
}  // namespace sp
