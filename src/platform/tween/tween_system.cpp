#include "platform/tween/tween_system.h"

#include <algorithm>
#include <cmath>

namespace sp {

using tween::Kind;

namespace {

TweenSystem* g_current = nullptr;

// Frame durations add up in floating point: 30 frames of 1/60 s must make 0.5 s.
constexpr double kTimeSlack = 1e-6;

bool is_from(Kind k) { return k == Kind::MoveFrom || k == Kind::ScaleFrom; }
bool is_shake(Kind k) { return k == Kind::ShakePosition || k == Kind::ShakeScale || k == Kind::ShakeRotation; }

enum class Property { Position, Scale, Rotation };

Property property_of(Kind k) {
    switch (k) {
        case Kind::MoveTo: case Kind::MoveFrom: case Kind::ShakePosition: return Property::Position;
        case Kind::ScaleTo: case Kind::ScaleFrom: case Kind::ShakeScale: return Property::Scale;
        case Kind::RotateAdd: case Kind::ShakeRotation: return Property::Rotation;
    }
    return Property::Position;
}

Vec3 read(const GameObject& g, Kind k, bool local) {
    switch (property_of(k)) {
        case Property::Position: return local ? g.local_position() : g.position();
        case Property::Scale: return g.local_scale();
        case Property::Rotation: return local ? g.local_euler_angles() : g.euler_angles();
    }
    return {};
}

void write(GameObject& g, Kind k, bool local, Vec3 v) {
    switch (property_of(k)) {
        case Property::Position:
            if (local) g.set_local_position(v);
            else g.set_position(v);
            break;
        case Property::Scale: g.set_local_scale(v); break;
        case Property::Rotation:
            if (local) g.set_local_euler_angles(v);
            else g.set_euler_angles(v);
            break;
    }
}

}  // namespace

TweenSystem::TweenSystem(Engine& engine) : engine_(engine) {
    requests_.reserve(64);
    running_.reserve(256);
    g_current = this;
}

TweenSystem::~TweenSystem() {
    // Unhook if the engine outlives us, so it never calls a dead system.
    if (Engine::exists() && &Engine::get() == &engine_) engine_.remove_system(this);
    if (g_current == this) g_current = nullptr;
}

TweenSystem* TweenSystem::current() { return g_current; }

void TweenSystem::request(ObjectRef obj, Kind kind, Vec3 value, const tween::Options& o) {
    GameObject* g = obj.get();
    if (!g) {
        warn_dead_handle(obj.is_null() ? "unset object" : "destroyed object");
        return;
    }
    if (g->pending_destroy()) return;
    Request r{obj, kind, value, o, {}, engine_.time()};
    if (is_from(kind)) {
        r.end = read(*g, kind, o.local);
        // Asked for after this frame's tweens ran (a call by name): this frame would
        // draw the object where it was, then jump. Jump now instead, unless it waits
        // for a delay or an identical tween runs (which the request will not replace).
        if (after_tweens_ && !(o.delay > 0) && !runs_identical(r)) write(*g, kind, o.local, value);
    }
    requests_.push_back(r);
}

bool TweenSystem::runs_identical(const Request& r) const {
    return std::any_of(running_.begin(), running_.end(), [&](const Tween& t) {
        return t.obj == r.obj && t.kind == r.kind && t.value == r.value && t.opt == r.opt;
    });
}

void TweenSystem::run_phase(Phase p) {
    if (p == Phase::Draw) after_tweens_ = false;
    if (p != Phase::Tweens) return;
    after_tweens_ = true;
    const double now = engine_.time();
    const float dt = engine_.delta_time();

    // Due requests start in request order; the others keep waiting.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < requests_.size(); ++i) {
        if (now - requests_[i].requested_at + kTimeSlack < requests_[i].opt.delay) {
            if (keep != i) requests_[keep] = requests_[i];
            ++keep;
            continue;
        }
        start(requests_[i]);
    }
    requests_.erase(requests_.begin() + static_cast<std::ptrdiff_t>(keep), requests_.end());

    keep = 0;
    for (std::size_t i = 0; i < running_.size(); ++i) {
        Tween& t = running_[i];
        GameObject* g = engine_.resolve(t.obj);
        if (!g || g->pending_destroy() || !advance(t, *g, dt)) continue;
        if (keep != i) running_[keep] = t;
        ++keep;
    }
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(keep), running_.end());
}

bool TweenSystem::start(const Request& r) {
    GameObject* g = r.obj.get();
    if (!g || g->pending_destroy()) return false;

    // One tween of a kind per object: an identical one keeps running, any other
    // gives way to the newcomer.
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (it->obj != r.obj || it->kind != r.kind) continue;
        if (it->value == r.value && it->opt == r.opt) return false;
        running_.erase(it);
        break;
    }

    Tween t{r.obj, r.kind, r.value, r.opt, {}, {}, 0.0, 0.0f, 0.0};
    const Vec3 current = read(*g, r.kind, r.opt.local);
    switch (r.kind) {
        case Kind::MoveTo:
        case Kind::ScaleTo: t.from = current; t.to = r.value; break;
        case Kind::MoveFrom:
        case Kind::ScaleFrom: t.from = r.value; t.to = r.end; break;
        case Kind::RotateAdd: t.from = current; t.to = current + r.value; break;
        case Kind::ShakePosition:
        case Kind::ShakeScale:
        case Kind::ShakeRotation: t.from = current; t.to = current; break;
    }
    // A speed gives the duration from the distance to cover (a shake's: its amount);
    // a speed of 0 or less is ignored.
    float duration = r.opt.time;
    if (r.opt.speed && *r.opt.speed > 0) {
        float dist = is_shake(r.kind) ? r.value.length() : distance(t.from, t.to);
        duration = dist / *r.opt.speed;
    }
    t.duration = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
    t.inv_duration = t.duration > 0 ? 1.0 / t.duration : 0.0;

    if (is_from(r.kind)) apply(t, *g, t.from);  // the jump
    running_.push_back(t);
    return true;
}

bool TweenSystem::advance(Tween& t, GameObject& g, float dt) {
    t.elapsed += dt;
    if (t.elapsed + kTimeSlack >= t.duration) {
        apply(t, g, t.to);  // exactly the end value (a shake's start value)
        if (!t.opt.loop) return false;
        // Next round from the start value; the overshoot carries so the period holds.
        t.elapsed = t.duration > 0 ? std::max(0.0, t.elapsed - t.duration) : 0.0;
        return true;
    }
    const float p = static_cast<float>(t.elapsed * t.inv_duration);
    if (is_shake(t.kind)) {
        const float fade = 1.0f - p;
        auto offset = [&](float amount) {
            float a = std::fabs(amount) * fade;
            return a > 0 ? engine_.random_float(-a, a) : 0.0f;
        };
        // Draw in x, y, z order so a seed replays the same shake.
        const float ox = offset(t.value.x);
        const float oy = offset(t.value.y);
        const float oz = offset(t.value.z);
        apply(t, g, t.from + Vec3{ox, oy, oz});
    } else {
        apply(t, g, t.from + (t.to - t.from) * ease(t.opt.ease, p));
    }
    return true;
}

void TweenSystem::apply(const Tween& t, GameObject& g, Vec3 v) const { write(g, t.kind, t.opt.local, v); }

int TweenSystem::count(ObjectRef obj) const {
    return static_cast<int>(std::count_if(running_.begin(), running_.end(), [&](const Tween& t) { return t.obj == obj; }));
}

void TweenSystem::stop(ObjectRef obj) {
    std::erase_if(requests_, [&](const Request& r) { return r.obj == obj; });
    std::erase_if(running_, [&](const Tween& t) { return t.obj == obj; });
}

void TweenSystem::object_destroyed(GameObject& obj) { stop(obj.ref()); }

}  // namespace sp
