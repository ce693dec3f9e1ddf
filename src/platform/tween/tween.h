#pragma once
// Tweens: animations of one property of one object, run from the frame loop.
//
//   sp::tween::move_from(Shape, {1500, 120, 0}, {.time = 1, .local = true});
//   sp::tween::scale_to(label, {1, 1, 1}, {.time = 0.5f});
//   sp::tween::shake_scale(Shape, {0.1f, 0.1f, 0.1f}, {.time = 0.5f});
//
// Defaults: duration 1 s, delay 0, ease easeOutExpo, world coordinates, no looping.
// A tween starts in the frame loop after its request (after its delay). When it
// starts on an object on which a tween of the same kind runs, it is dropped if all its
// arguments equal the running one's; otherwise the running one is removed. The
// property ends exactly at the end value. Works alike on world objects and UI elements.
#include <optional>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/tween/ease.h"

namespace sp::tween {

struct Options {
    float time = 1.0f;                // seconds
    std::optional<float> speed;       // units per second instead of a duration
    float delay = 0.0f;
    Ease ease = Ease::easeOutExpo;
    bool local = false;               // positions in the parent's space
    bool loop = false;                // restart from the start value at each end
    friend bool operator==(const Options&, const Options&) = default;
};

enum class Kind { MoveTo, MoveFrom, ScaleTo, ScaleFrom, RotateAdd, ShakePosition, ShakeScale, ShakeRotation };

void move_to(ObjectRef obj, Vec3 position, Options o = {});
// Jumps to position and moves back to where the object was at the request. The jump
// comes with the tween's start, or at once when asked for after the frame's tweens ran
// (from a call by name), so no frame draws the object at its old value first.
void move_from(ObjectRef obj, Vec3 position, Options o = {});
void scale_to(ObjectRef obj, Vec3 scale, Options o = {});
// Jumps to scale and grows or shrinks back to the scale at the time of the request.
void scale_from(ObjectRef obj, Vec3 scale, Options o = {});
// Only x and y given: z is taken from the object's current scale.
void scale_from(ObjectRef obj, Vec2 scale_xy, Options o = {});
void rotate_add(ObjectRef obj, Vec3 euler_degrees, Options o = {});
// Every frame: start value + a random offset within +-(1 - p) * amount per axis.
void shake_position(ObjectRef obj, Vec3 amount, Options o = {});
void shake_scale(ObjectRef obj, Vec3 amount, Options o = {});
void shake_rotation(ObjectRef obj, Vec3 amount_degrees, Options o = {});

// Tweens running on the object (started and not ended; requests still waiting for
// their start or delay do not count).
int count(ObjectRef obj);
// Removes every tween (running or requested) of the object.
void stop(ObjectRef obj);
// Total running tweens (for the soak's bookkeeping).
int running_total();

}  // namespace sp::tween
