/*
 * Runs idle motions as routines that loop until the shared halt flag is set. A start entry clears
 * the flag through Begin and launches one routine, which either writes the transform itself or
 * issues short tweens and waits between them. The flag is tested at the head of each loop, so a
 * motion finishes its current waits before it leaves. Several routines rely on the tween system's
 * conflict rule: a new tween of the same kind replaces the running one, and an identical one is
 * dropped.
 */
#include "presentation/Animations.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/tween/tween.h"

SP_REGISTER(Animations)

void Animations::reflect(sp::TypeBuilder<Animations>& t) {
    // StopAnimate is listed although it is private, because StopAfterTime calls it by this name.
    t.field("halt", &Animations::halt)
        .field("wave", &Animations::wave)
        .field("Initialpos", &Animations::Initialpos)
        .field("InitialScale", &Animations::InitialScale)
        .field("ZoomScale", &Animations::ZoomScale)
        .field("ZoomFactor", &Animations::ZoomFactor)
        .field("angle", &Animations::angle)
        .field("speed", &Animations::speed)
        .field("qStart", &Animations::qStart)
        .field("qEnd", &Animations::qEnd)
        .op("StartJumpAnimation", &Animations::StartJumpAnimation)
        .op("StartZoomInZoomOut", &Animations::StartZoomInZoomOut)
        .op("StartZoomOutZoomIn", &Animations::StartZoomOutZoomIn)
        .op("StartWaveAnimation", &Animations::StartWaveAnimation)
        .op("StartShakeAnimation", &Animations::StartShakeAnimation)
        .op("StartScaleInYAnimation", &Animations::StartScaleInYAnimation)
        .op("StartZoomOutShakeZoomIn", &Animations::StartZoomOutShakeZoomIn)
        .op("StartOneJump", &Animations::StartOneJump)
        .op("StopAfterTime", &Animations::StopAfterTime)
        .op("StopAnimate", &Animations::StopAnimate);
}

namespace {

// Rotation of deg degrees about the forward (z) axis.
AnimQuat AboutZ(float deg) {
    // A quaternion holds half the angle: 20 degrees gives z = sin 10 = 0.174 and w = cos 10 =
    // 0.985.
    const float half = deg * sp::kDegToRad / 2;
    return {0, 0, std::sin(half), std::cos(half)};
}

// Normalised linear interpolation, along the shorter arc.
AnimQuat Nlerp(AnimQuat a, AnimQuat b, float t) {
    // q and -q are the same rotation. A negative dot means b lies on the far side, so its weight
    // is negated to blend along the shorter arc.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float sb = dot < 0 ? -t : t;
    const float sa = 1 - t;
    AnimQuat q{sa * a.x + sb * b.x, sa * a.y + sb * b.y, sa * a.z + sb * b.z, sa * a.w + sb * b.w};
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero-length blend has no direction, so the identity is returned instead of dividing by
    // zero.
    if (len <= 0) return AnimQuat{};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// The angle about z of a rotation that has no x or y part.
float ZDegrees(AnimQuat q) { return 2 * std::atan2(q.z, q.w) * sp::kRadToDeg; }

constexpr float kPi4 = 0.7853982f;
constexpr float kWaveDivisor = 2.42f;

}  // namespace

// Must run before the routine starts: halt is true by default, and a loop that sees it set ends
// without a single pass.
void Animations::Begin() {
    halt = false;
    wave = true;
}

void Animations::StartJumpAnimation() { Begin(); start_routine(Jump()); }
void Animations::StartZoomInZoomOut() { Begin(); start_routine(ZoomInZoomOut()); }
void Animations::StartZoomOutZoomIn() { Begin(); start_routine(ZoomOutZoomIn()); }
void Animations::StartWaveAnimation() { Begin(); start_routine(Wave()); }
void Animations::StartShakeAnimation() { Begin(); start_routine(Shake()); }
void Animations::StartScaleInYAnimation(sp::ObjectRef obj) { Begin(); start_routine(ScaleInY(obj)); }
void Animations::StartZoomOutShakeZoomIn() { Begin(); start_routine(ZoomOutShakeZoomIn()); }
void Animations::StartOneJump() { Begin(); start_routine(OneJumpRoutine()); }

void Animations::StopAfterTime(float t) { invoke("StopAnimate", t); }

void Animations::StopAnimate() {
    halt = true;
    wave = false;
}

sp::Routine Animations::Jump() {
    Initialpos = object().position();
    InitialScale = object().local_scale();
    const float timeFactor = 4;
    const double startTime = sp::game_time();
    while (!halt) {
        const double now = sp::game_time();
        // The times are subtracted as doubles, before narrowing, to keep precision on a
        // long-running clock. The quarter-pi phase makes both scale axes start equally stretched,
        // by 0.707 / 10 = 0.07.
        const float theta = timeFactor * static_cast<float>(startTime - now) + kPi4;
        object().set_local_scale({InitialScale.x + std::abs(std::cos(theta)) / 10,
                                  InitialScale.y + std::abs(std::sin(theta)) / 10, InitialScale.z});
        // The height swings between 0.3 below and 0.3 above the starting y. It follows the
        // absolute game clock, so the first step can land anywhere in that range.
        object().set_position({Initialpos.x,
                               Initialpos.y + 0.6f * std::abs(std::sin(timeFactor * static_cast<float>(now))) - 0.3f,
                               Initialpos.z});
        co_await sp::wait(0.1);
    }
}

sp::Routine Animations::OneJumpRoutine() {
    Initialpos = object().position();
    while (!halt) {
        const sp::Vec3 pos = object().position();
        co_await sp::next_frame();
        sp::tween::move_to(gameObject(), pos + sp::Vec3(0, 0.4f, 0), {.time = 0.25f});
        co_await sp::wait(0.1);
        // Replaces the upward tween after 0.1 s of its 0.25 s, starting from wherever the object
        // has got to. The 0.4 s wait then outlasts this tween, so the next round reads pos at rest
        // and hops do not add up to a drift.
        sp::tween::move_to(gameObject(), pos, {.time = 0.25f});
        co_await sp::wait(0.4);
    }
    object().set_position(Initialpos);
    co_await sp::wait(0.2);
}

sp::Routine Animations::ScaleInY(sp::ObjectRef obj) {
    while (!halt) {
        const sp::Vec3 now = obj->local_scale();
        // From scale (1, 1, 1) the distance is 0.3, so at speed 3 each cycle lasts 0.1 s. Later
        // rounds ask again with the same value and options while z is unchanged, and are dropped
        // as identical even though the scale read at the request differs.
        sp::tween::scale_from(obj, sp::Vec3(1, 1.3f, now.z),
                              {.speed = 3.0f, .ease = sp::Ease::easeInBounce, .loop = true});
        co_await sp::wait(0.4);
    }
}

sp::Routine Animations::Shake() {
    Initialpos = object().position();
    const sp::Vec2 shakePos{0.1f, 0.1f};
    while (!halt) {
        // Repeats made while a shake runs are dropped, so each one fades out fully: those at 0.2,
        // 0.4 and 0.6 s do nothing, and the one at about 0.8 s starts a new shake from the
        // restored position.
        sp::tween::shake_position(gameObject(), {shakePos.x, shakePos.y, 0}, {.time = 0.7f});
        co_await sp::wait(0.2);
    }
    co_await sp::wait(0.2);
}

sp::Routine Animations::Wave() {
    // The end rotations are fixed here, so a change of angle takes effect at the next start, while
    // speed is read on every pass.
    qStart = AboutZ(angle);
    qEnd = AboutZ(-angle);
    while (!halt) {
        const float now = static_cast<float>(sp::game_time());
        // t runs from 0 to 2 / 2.42 = 0.83, so with angle 20 the sway goes from +20 to about -13
        // degrees.
        const float t = std::clamp((std::sin(now * speed) + 1) / kWaveDivisor, 0.0f, 1.0f);
        object().set_euler_angles({0, 0, ZDegrees(Nlerp(qStart, qEnd, t))});
        co_await sp::end_of_frame();
    }
    // Read back in [0, 360): from a negative tilt this turns the long way round.
    const sp::Vec3 e = object().euler_angles();
    // Adding the negated angles ends at zero: a tilt of -13 reads back as 347, and 347 - 347 = 0.
    sp::tween::rotate_add(gameObject(), -e, {.time = 1.5f});
    co_await sp::wait(0.2);
}

// Not a coroutine itself: ZoomFactor is read once at this call and passed by value, so later
// changes do not reach a running pulse.
sp::Routine Animations::ZoomInZoomOut() { return Pulse(ZoomFactor, 0); }

sp::Routine Animations::ZoomOutZoomIn() { return Pulse(1.18f, 0.2); }

// The two pulses: towards factor x the scale and back, turning every 0.5 s; after a
// stop, wait `tail` s before ending.
sp::Routine Animations::Pulse(float factor, double tail) {
    InitialScale = object().local_scale();
    ZoomScale = InitialScale * factor;
    int i = 0;
    while (!halt) {
        if (i == 0) {
            sp::tween::scale_to(gameObject(), ZoomScale, {.time = 2});
            i = 1;
        } else {
            sp::tween::scale_to(gameObject(), InitialScale, {.time = 2});
            i = 0;
        }
        // The turn comes at a quarter of the 2 s tween, where easeOutExpo has covered about 82% of
        // the way. With factor 0.5, a scale of 1 gets down to about 0.59 before it heads back.
        co_await sp::wait(0.5);
    }
    if (tail > 0) co_await sp::wait(tail);
}

sp::Routine Animations::ZoomOutShakeZoomIn() {
    InitialScale = object().local_scale();
    ZoomScale = InitialScale * 1.1f;
    while (!halt) {
        sp::tween::scale_to(gameObject(), ZoomScale, {.time = 2});
        co_await sp::wait(1);
        sp::tween::shake_rotation(gameObject(), {0, 0, -2}, {.time = 0.5f});
        co_await sp::wait(0.3);
        // The shake still has 0.2 s to run, but scale and rotation are different kinds, so both
        // continue. The next round replaces this tween after 0.5 of its 5 s, about halfway to unit
        // scale.
        sp::tween::scale_to(gameObject(), {1, 1, 1}, {.time = 5});
        co_await sp::wait(0.5);
    }
    co_await sp::wait(0.2);
}
