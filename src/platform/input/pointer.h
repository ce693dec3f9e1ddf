#pragma once
// One pointer (mouse or first finger). Backends and the script runner feed it; the
// input system turns it into notices during the frame's input phase:
//   - touch down: hit test UI buttons first (topmost first), then enabled colliders
//     (topmost first by sorting order, then scene order); the hit object's components
//     get on_touch_down (a UI button is pressed instead);
//   - every frame while held: on_drag to the object that took the touch down;
//   - release: on_release to that same object; a pressed UI button clicks when the
//     release is over the same, still enabled, button;
//   - cancel (the system took the touch away): on_cancel to that object instead of
//     on_release, and a pressed button lets go without a click.
// A button whose click asked for a scene load takes no press until that load has been
// in for a moment (kLoadSettle), also as its copy in the scene that came in: twenty
// quick taps on "next" load one level.
// Zero-size, hidden or disabled elements take nothing: a disabled button lets the
// touch through to what lies beneath it. While a scene fade goes dark, touches go
// nowhere; the scene fading in takes them.
#include <string>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace sp {

class Button;

class InputSystem : public System {
public:
    // Seconds after a button's load is in that the button still takes no press.
    static constexpr double kLoadSettle = 1.0;

    explicit InputSystem(Engine& engine);
    ~InputSystem() override;
    static InputSystem* current();

    // Feeding (screen pixels, origin bottom-left, as the camera uses). Events queue
    // and are applied in order in the next input phase.
    void pointer_down(Vec2 screen);
    void pointer_move(Vec2 screen);
    void pointer_up();
    // The touch ended without the finger letting go: nothing it touched counts.
    void pointer_cancel();

    // The pointer's current screen position and whether it is held.
    Vec2 position() const { return position_; }
    bool held() const { return held_; }
    ObjectRef touched_object() const { return touched_; }
    // The button being held down (the backend draws its hold ring), else null.
    ObjectRef pressed_button() const { return pressed_button_; }

    // Hit tests as a touch down at this screen point would make them: the topmost
    // enabled, shown, non-empty button; else the topmost enabled collider's object.
    Button* button_at(Vec2 screen) const;
    ObjectRef collider_at(Vec2 screen) const;

    void run_phase(Phase p) override;  // Phase::Input

private:
    struct Event { enum Kind { Down, Move, Up, Cancel } kind; Vec2 at; };
    void apply(const Event& e);
    void press(Vec2 at);
    void release();
    void cancel();
    void drag();
    // Sends one notice to every component of obj, unless obj died or was hidden.
    void notify(ObjectRef obj, void (Component::*notice)());
    bool loading(const Button& b) const;
    Engine& engine_;
    // The button that last asked for a load, by its path of names, and until when (game
    // time, once the load is in) it takes no press.
    std::string loading_button_;
    bool load_waiting_ = false;
    double loading_until_ = -1;
    std::vector<Event> queue_;
    std::vector<Event> work_;
    Vec2 position_{};
    bool held_ = false;
    bool down_this_frame_ = false;
    bool moved_since_drag_ = false;
    ObjectRef touched_;
    ObjectRef pressed_button_;
};

// Short form: the pointer's screen position (for drags).
Vec2 pointer_position();

}  // namespace sp
