#pragma once
// One pointer (mouse or first finger). Backends and the script runner feed it; the
// input system turns it into notices during the frame's input phase:
//   - touch down: hit test UI buttons first (topmost first), then enabled colliders
//     (topmost first by sorting order, then scene order); the hit object's components
//     get on_touch_down (a UI button is pressed instead);
//   - every frame while held: on_drag to the object that took the touch down;
//   - release: on_release to that same object; a pressed UI button clicks when the
//     release is over the same, still enabled, button.
// Zero-size, hidden or disabled elements take nothing: a disabled button lets the
// touch through to what lies beneath it. While a scene fade goes dark, touches go
// nowhere; the scene fading in takes them.
#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace sp {

class Button;

class InputSystem : public System {
public:
    explicit InputSystem(Engine& engine);
    ~InputSystem() override;
    static InputSystem* current();

    // Feeding (screen pixels, origin bottom-left, as the camera uses). Events queue
    // and are applied in order in the next input phase.
    void pointer_down(Vec2 screen);
    void pointer_move(Vec2 screen);
    void pointer_up();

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
    struct Event { enum Kind { Down, Move, Up } kind; Vec2 at; };
    void apply(const Event& e);
    void press(Vec2 at);
    void release();
    void drag();
    // Sends one notice to every component of obj, unless obj died or was hidden.
    void notify(ObjectRef obj, void (Component::*notice)());
    Engine& engine_;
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
