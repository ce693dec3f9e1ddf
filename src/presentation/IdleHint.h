#pragma once
// Shows a stuck child what to do. After a quiet spell (no touch, nothing on screen
// moving, no sound playing, the activity waiting for the child) a hand shows the move,
// or the right answer sways, and the instruction is spoken. Each hint doubles the
// spell before the next one, up to a limit; a touch ends a hint at once and starts the
// first spell again. Every hint goes to the trace as {"event":"hint",...}.
//
// An activity adds it to its controller's object and says, through Choose, what the
// child could do now (nothing while it is not waiting for the child).
#include <functional>
#include <optional>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

struct HintMove {
    sp::ObjectRef target;  // the picture, piece or answer the hint is about
    sp::ObjectRef to;      // where the hand takes it; none: the target sways instead
    sp::AudioClip line;    // spoken as the hint starts
};

class IdleHint : public sp::Component {
    SP_COMPONENT(IdleHint)
public:
    // Set by the activity.
    std::string Activity;
    std::function<std::optional<HintMove>()> Choose;

    float QuietSpell = 10;    // seconds before the first hint, and after every touch
    float LongestSpell = 40;  // the spell doubles after each hint up to this
    int Shown = 0;            // hints given since the scene started

    // Off for the whole run (--no-hints, ?nohints in the browser).
    inline static bool Enabled = true;
    // The hand's picture and how big it is drawn, world units high.
    inline static const char* kHandSprite = "ui/hand";
    static constexpr float kHandHeight = 2.1f;

    void on_start() override;
    void on_update() override;

    bool showing() const { return showing_; }
    sp::ObjectRef hand() const { return hand_; }
    // A see-through copy of the target that the hand carries.
    sp::ObjectRef ghost() const { return ghost_; }

private:
    bool touched();
    bool busy() const;
    void begin(HintMove move);
    void advance();
    void end();

    sp::Ref<sp::AudioSource> voice_;
    sp::ObjectRef hand_;
    sp::ObjectRef ghost_;
    HintMove move_;
    bool showing_ = false;
    bool sway_ = false;
    double began_ = 0;
    double quiet_since_ = 0;
    float spell_ = 0;
    sp::Vec2 pointer_{};
    sp::Vec3 rest_angles_{};
};
