#pragma once
// Scene-fade transition: fade the screen to a colour, load the scene, fade back in.
// The fade value is a speed: each half takes 1 / value seconds (value 3: a third of a
// second out, the load, a third of a second in). It survives the load it makes.
#include <string>

#include "platform/core/engine.h"

namespace sp {

class SceneFade : public System {
public:
    explicit SceneFade(Engine& engine);
    ~SceneFade() override;
    static SceneFade* current();

    // Ignored while a fade runs (a second tap cannot stack loads). A fade value of 0 or
    // less cuts at once: one frame to the colour, the load, one frame back.
    void start(std::string scene, Color color, float fade_value);
    bool active() const { return state_ != State::Idle; }
    // Going dark, before the load: touches are not taken then (the new scene, coming
    // in, takes them).
    bool fading_out() const { return state_ == State::Out; }
    // Overlay colour with its alpha now (alpha 0 when idle).
    Color overlay() const;
    void run_phase(Phase p) override;  // Phase::Tweens advances it

private:
    enum class State { Idle, Out, In };
    Engine& engine_;
    State state_ = State::Idle;
    std::string scene_;
    Color color_{};
    float speed_ = 1;
    float alpha_ = 0;
    double phase_start_ = 0;  // game time the current half began
};

namespace scene_fade {
// Short form for game code.
void fade_to_scene(std::string scene, Color color, float fade_value);
}

}  // namespace sp
