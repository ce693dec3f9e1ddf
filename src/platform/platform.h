#pragma once
// Everything the game runs on, wired together: the engine and its systems (physics,
// input, tweens, scene fade). A backend (the SDL window or the headless runner) makes
// one Platform, then drives frames with engine().step(dt).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/engine.h"

namespace sp {

class PhysicsSystem;
class InputSystem;
class TweenSystem;
class SceneFade;
class TestAdService;

struct PlatformOptions {
    std::filesystem::path asset_root;  // holds manifest.json and scenes/
    std::uint64_t seed = 1;
    bool test_ads = false;             // install the test advertising service
    bool assets_later = false;         // load_assets() reads the manifest, not the constructor
};

class Platform {
public:
    explicit Platform(const PlatformOptions& options);
    ~Platform();
    // Error text when the manifest could not be read (the platform is then unusable).
    const std::optional<std::string>& error() const { return error_; }
    // Reads the manifest, once (a page's start reads it in a task of its own); error().
    const std::optional<std::string>& load_assets();

    Engine& engine() { return *engine_; }
    PhysicsSystem& physics() { return *physics_; }
    InputSystem& input() { return *input_; }
    TweenSystem& tweens() { return *tweens_; }
    SceneFade& fade() { return *fade_; }
    // The test advertising service, when installed (else nullptr).
    TestAdService* test_ads() { return test_ads_.get(); }
    // Installs the test service now (the runner's `ads ready` does this).
    TestAdService& enable_test_ads();

private:
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<PhysicsSystem> physics_;
    std::unique_ptr<InputSystem> input_;
    std::unique_ptr<TweenSystem> tweens_;
    std::unique_ptr<SceneFade> fade_;
    std::unique_ptr<TestAdService> test_ads_;
    std::optional<std::string> error_;
    std::filesystem::path asset_root_;
    bool assets_read_ = false;
};

}  // namespace sp
