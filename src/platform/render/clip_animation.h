#pragma once
// A looping keyframe animation of the object's local scale, position offset and
// rotation about z, relative to the values the object has when the animation is
// enabled. Enabled from the scene or by game code (the play button's pulse).
//   {"type": "ClipAnimation", "enabled": false, "loop": true,
//    "keyframes": [{"time": 0, "scale": [1,1,1]}, {"time": 0.6, "scale": [1.08,1.08,1]},
//                  {"time": 1.2, "scale": [1,1,1]}]}
#include <vector>

#include "platform/core/reflection.h"

namespace sp {

struct Keyframe {
    float time = 0;
    Vec3 scale{1, 1, 1};     // multiplies the base scale
    Vec3 offset{0, 0, 0};    // added to the base local position
    float rotation = 0;      // degrees added about z
};

class ClipAnimation : public Component {
    SP_COMPONENT(ClipAnimation)
public:
    bool enabled() const { return enabled_; }
    // Enabling captures the base (local scale, position, z rotation) and starts at the
    // first keyframe; disabling puts the base back.
    void set_enabled(bool e);
    void on_create() override;
    void on_update() override;
    // The keyframe values at t seconds into the animation (looped or held at the end).
    Keyframe sample(double t) const;

    bool enabled_ = false;
    bool loop = true;
    std::vector<Keyframe> keyframes;

private:
    void capture_base();
    void apply(const Keyframe& k);
    bool has_base_ = false;
    Vec3 base_scale_{1, 1, 1}, base_pos_{};
    float base_rot_ = 0;
    double started_ = 0;
};

template <>
struct FieldCodec<std::vector<Keyframe>> {
    static const char* type_name() { return "keyframes"; }
    static void load(std::vector<Keyframe>& v, const Json& j, LoadContext& ctx);
    static Json save(const std::vector<Keyframe>& v, SaveContext& ctx);
    static bool set_text(std::vector<Keyframe>&, std::string_view) { return false; }
    static void fixup(std::vector<Keyframe>&, const CloneMap&) {}
    static void collect_objects(const std::vector<Keyframe>&, std::vector<ObjectRef>&) {}
};

}  // namespace sp
