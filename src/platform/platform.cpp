#include "platform/platform.h"

#include "platform/input/pointer.h"
#include "platform/physics/physics_system.h"
#include "platform/render/scene_fade.h"
#include "platform/services/ads.h"
#include "platform/tween/tween_system.h"

namespace sp {

Platform::Platform(const PlatformOptions& options) : asset_root_(options.asset_root) {
    engine_ = std::make_unique<Engine>();
    physics_ = std::make_unique<PhysicsSystem>(*engine_);
    input_ = std::make_unique<InputSystem>(*engine_);
    tweens_ = std::make_unique<TweenSystem>(*engine_);
    fade_ = std::make_unique<SceneFade>(*engine_);
    // Phase order within a frame is fixed by the engine; this order only decides who
    // hears about objects and components first.
    engine_->add_system(physics_.get());
    engine_->add_system(input_.get());
    engine_->add_system(tweens_.get());
    engine_->add_system(fade_.get());

    if (!options.assets_later) load_assets();
    engine_->set_scene_dir((options.asset_root / "scenes").string());
    engine_->seed(options.seed);
    if (options.test_ads) enable_test_ads();
}

const std::optional<std::string>& Platform::load_assets() {
    if (!assets_read_) {
        assets_read_ = true;
        error_ = engine_->assets().load(asset_root_);
    }
    return error_;
}

Platform::~Platform() {
    if (test_ads_ && &ad_service() == test_ads_.get()) set_ad_service(nullptr);
    // The engine goes first: its objects tell the systems they are being destroyed.
    engine_.reset();
    fade_.reset();
    tweens_.reset();
    input_.reset();
    physics_.reset();
}

TestAdService& Platform::enable_test_ads() {
    if (!test_ads_) test_ads_ = std::make_unique<TestAdService>();
    set_ad_service(test_ads_.get());
    return *test_ads_;
}

}  // namespace sp
