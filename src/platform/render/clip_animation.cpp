/*
 * Moves, scales and turns an object by blending keyframes and laying the result over a captured
 * base pose. capture_base stores the pose and the start time, then on_update passes the elapsed
 * time to sample and the result to apply. Since apply works from the base and not from the current
 * pose, nothing accumulates from frame to frame. Switching off through set_enabled puts the base
 * back. The codec at the end refuses keyframes out of time order, which the search in sample
 * depends on.
 */
#include "platform/render/clip_animation.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace sp {

SP_REGISTER(ClipAnimation)

void ClipAnimation::reflect(TypeBuilder<ClipAnimation>& t) {
    // "enabled" is bound to the plain field, not to set_enabled, so on_create has to capture the
    // base for an object that starts enabled.
    t.field("enabled", &ClipAnimation::enabled_)
        .field("loop", &ClipAnimation::loop)
        .field("keyframes", &ClipAnimation::keyframes);
}

// Must run while the object stands in its unanimated pose, because whatever it reads becomes the
// base. Only z of the rotation is kept, as x and y are not animated.
void ClipAnimation::capture_base() {
    GameObject& o = object();
    base_scale_ = o.local_scale();
    base_pos_ = o.local_position();
    base_rot_ = o.local_rotation_raw().z;
    started_ = Engine::exists() ? Engine::get().time() : 0.0;
    has_base_ = true;
}

void ClipAnimation::on_create() {
    // Enabled in the scene file (or copied from an enabled template): the base is where
    // this object stands now, never the template's.
    has_base_ = false;
    if (enabled_) capture_base();
}

void ClipAnimation::set_enabled(bool e) {
    // Without this return, enabling twice would capture a pose in mid-animation, say at scale
    // 1.08, as the new base and restart the clip.
    if (e == enabled_) return;
    enabled_ = e;
    if (e) {
        capture_base();
        return;
    }
    if (has_base_) {
        GameObject& o = object();
        o.set_local_scale(base_scale_);
        o.set_local_position(base_pos_);
        // x and y are read afresh, so a change made to them during the animation survives.
        Vec3 r = o.local_rotation_raw();
        o.set_local_euler_angles({r.x, r.y, base_rot_});
    }
    has_base_ = false;
}

Keyframe ClipAnimation::sample(double t) const {
    if (keyframes.empty()) return {};
    const Keyframe& first = keyframes.front();
    const Keyframe& last = keyframes.back();
    double length = last.time;
    // With a length of 1.2, t = 3.0 wraps to 0.6. Negative times are raised to 0 first because
    // fmod keeps the sign, and a zero length is left out because fmod by 0 gives NaN.
    if (loop && length > 0) t = std::fmod(std::max(t, 0.0), length);
    // A first keyframe later than 0 is held until its time comes, again in each loop.
    if (t <= first.time) return first;
    if (t >= length) return last;
    // The two returns above leave t strictly between the first and last times, so next is neither
    // begin() nor end(). Where two keyframes share a time, the later one becomes a, which makes a
    // jump.
    auto next = std::upper_bound(keyframes.begin(), keyframes.end(), t,
                                 [](double v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    float span = b.time - a.time;
    // Between times 0 and 0.6, t = 0.15 gives u = 0.25, so a scale going from 1 to 1.08 stands at
    // 1.02.
    float u = span > 0 ? static_cast<float>((t - a.time) / span) : 1.0f;
    Keyframe k;
    k.time = static_cast<float>(t);
    k.scale = lerp(a.scale, b.scale, u);
    k.offset = lerp(a.offset, b.offset, u);
    k.rotation = a.rotation + (b.rotation - a.rotation) * u;
    return k;
}

void ClipAnimation::apply(const Keyframe& k) {
    GameObject& o = object();
    o.set_local_scale(scale(base_scale_, k.scale));
    o.set_local_position(base_pos_ + k.offset);
    Vec3 r = o.local_rotation_raw();
    o.set_local_euler_angles({r.x, r.y, base_rot_ + k.rotation});
}

void ClipAnimation::on_update() {
    if (!enabled_ || keyframes.empty()) return;
    // enabled_ is public and can be set without set_enabled; the base and the start time are then
    // taken on the first update.
    if (!has_base_) capture_base();
    apply(sample(Engine::get().time() - started_));
}

// --- keyframes in scene files ----------------------------------------------------------

void FieldCodec<std::vector<Keyframe>>::load(std::vector<Keyframe>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) detail::expected("a list of keyframes", j);
    std::vector<Keyframe> out;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Json& e = j[i];
        std::string where = "keyframe " + std::to_string(i) + ": ";
        try {
            if (!e.is_object()) detail::expected("a keyframe {\"time\", \"scale\", \"offset\", \"rotation\"}", e);
            Keyframe k;
            bool has_time = false;
            for (auto it = e.begin(); it != e.end(); ++it) {
                const std::string& key = it.key();
                if (key == "time") {
                    k.time = detail::number(*it, "a number of seconds");
                    has_time = true;
                } else if (key == "scale") {
                    FieldCodec<Vec3>::load(k.scale, *it, ctx);
                    if (it->size() == 2) k.scale.z = 1;  // [x, y] keeps the depth scale
                } else if (key == "offset") {
                    FieldCodec<Vec3>::load(k.offset, *it, ctx);
                } else if (key == "rotation") {
                    k.rotation = detail::number(*it, "a number of degrees");
                } else {
                    throw LoadError("unknown key \"" + key + "\"");
                }
            }
            if (!has_time) throw LoadError("missing \"time\"");
            // The negated comparison also catches NaN, and isfinite catches infinity.
            if (!(k.time >= 0) || !std::isfinite(k.time)) throw LoadError("\"time\" must be 0 or more");
            // Equal times are allowed and give a jump; only going backwards is refused.
            if (!out.empty() && k.time < out.back().time)
                throw LoadError("\"time\" " + std::to_string(k.time) + " comes before the previous keyframe's");
            out.push_back(k);
        } catch (const LoadError& err) {
            throw LoadError(where + err.what());
        }
    }
    v = std::move(out);
}

Json FieldCodec<std::vector<Keyframe>>::save(const std::vector<Keyframe>& v, SaveContext&) {
    Json out = Json::array();
    for (const Keyframe& k : v)
        out.push_back({{"time", k.time},
                       {"scale", {k.scale.x, k.scale.y, k.scale.z}},
                       {"offset", {k.offset.x, k.offset.y, k.offset.z}},
                       {"rotation", k.rotation}});
    return out;
}

}  // namespace sp
