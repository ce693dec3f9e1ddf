#include "platform/render/scene_fade.h"

#include <algorithm>
#include <cmath>

namespace sp {

namespace {
SceneFade* g_current = nullptr;
// Frame durations are floats: 20 frames of 1/60 s may sum a hair under 1/3 s.
constexpr double kSlack = 1e-6;
}  // namespace

SceneFade::SceneFade(Engine& engine) : engine_(engine) { g_current = this; }

SceneFade::~SceneFade() {
    if (g_current == this) g_current = nullptr;
}

SceneFade* SceneFade::current() { return g_current; }

void SceneFade::start(std::string scene, Color color, float fade_value) {
    if (active()) {
        engine_.warn("fade to '" + scene + "' ignored: a fade is running");
        return;
    }
    scene_ = std::move(scene);
    color_ = color;
    speed_ = (fade_value > 0 && std::isfinite(fade_value)) ? fade_value : 1e6f;
    alpha_ = 0;
    phase_start_ = engine_.time();
    state_ = State::Out;
}

Color SceneFade::overlay() const {
    Color c = color_;
    c.a = state_ == State::Idle ? 0.0f : color_.a * alpha_;
    return c;
}

void SceneFade::run_phase(Phase p) {
    if (p != Phase::Tweens || state_ == State::Idle) return;
    // Timed from the game clock, so a fade started mid-frame counts from that frame.
    double progress = (engine_.time() - phase_start_) * speed_;
    if (state_ == State::Out) {
        if (progress + kSlack >= 1.0) {
            alpha_ = 1;
            engine_.load_scene(scene_);
            state_ = State::In;
            phase_start_ = engine_.time();
        } else {
            alpha_ = static_cast<float>(std::clamp(progress, 0.0, 1.0));
        }
    } else {
        if (progress + kSlack >= 1.0) {
            alpha_ = 0;
            state_ = State::Idle;
        } else {
            alpha_ = static_cast<float>(1.0 - std::clamp(progress, 0.0, 1.0));
        }
    }
}

namespace scene_fade {

void fade_to_scene(std::string scene, Color color, float fade_value) {
    if (SceneFade* f = SceneFade::current()) {
        f->start(std::move(scene), color, fade_value);
        return;
    }
    // No fade system (a bare engine in a test): the load still happens.
    if (Engine::exists()) Engine::get().load_scene(std::move(scene));
}

}  // namespace scene_fade

}  // namespace sp
