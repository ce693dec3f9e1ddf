/*
 * Forwards tween calls to the current TweenSystem, which queues them and runs them from the frame
 * loop. Nothing is kept here: requests, counts and stops all act on that system's lists, so a call
 * changes what is queued or running and the frame loop does the animating.
 */
#include "platform/tween/tween.h"

#include "platform/tween/tween_system.h"

namespace sp::tween {

namespace {
// With no system alive the request is dropped silently, and the query functions below answer 0 in
// the same case.
void request(ObjectRef obj, Kind kind, Vec3 value, const Options& o) {
    if (TweenSystem* s = TweenSystem::current()) s->request(obj, kind, value, o);
}
}  // namespace

void move_to(ObjectRef obj, Vec3 position, Options o) { request(obj, Kind::MoveTo, position, o); }
void move_from(ObjectRef obj, Vec3 position, Options o) { request(obj, Kind::MoveFrom, position, o); }
void scale_to(ObjectRef obj, Vec3 scale, Options o) { request(obj, Kind::ScaleTo, scale, o); }
void scale_from(ObjectRef obj, Vec3 scale, Options o) { request(obj, Kind::ScaleFrom, scale, o); }

// A dead or unset handle takes z = 1 so that it is not dereferenced here; the request still goes
// on, and the system warns about it and drops it.
void scale_from(ObjectRef obj, Vec2 scale_xy, Options o) {
    // z is read now, at the request, like the end value.
    float z = obj.alive() ? obj->local_scale().z : 1.0f;
    request(obj, Kind::ScaleFrom, {scale_xy.x, scale_xy.y, z}, o);
}

void rotate_add(ObjectRef obj, Vec3 euler_degrees, Options o) { request(obj, Kind::RotateAdd, euler_degrees, o); }
void shake_position(ObjectRef obj, Vec3 amount, Options o) { request(obj, Kind::ShakePosition, amount, o); }
void shake_scale(ObjectRef obj, Vec3 amount, Options o) { request(obj, Kind::ShakeScale, amount, o); }
void shake_rotation(ObjectRef obj, Vec3 amount_degrees, Options o) { request(obj, Kind::ShakeRotation, amount_degrees, o); }

int count(ObjectRef obj) {
    TweenSystem* s = TweenSystem::current();
    return s ? s->count(obj) : 0;
}

void stop(ObjectRef obj) {
    if (TweenSystem* s = TweenSystem::current()) s->stop(obj);
}

int running_total() {
    TweenSystem* s = TweenSystem::current();
    return s ? s->running_total() : 0;
}

}  // namespace sp::tween
