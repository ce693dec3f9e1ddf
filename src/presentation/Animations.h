#pragma once
// Eight looping idle motions for any scene object (bob, hops, sway, shake, two pulses,
// grow-wobble-shrink, squash of another object), all ended by one shared stop flag.
#include "platform/core/reflection.h"

// A rotation as a unit quaternion (x, y, z, w); the sway interpolates two of them.
struct AnimQuat {
    float x = 0, y = 0, z = 0, w = 1;
    friend constexpr bool operator==(AnimQuat, AnimQuat) = default;
};

template <>
struct sp::FieldCodec<AnimQuat> : sp::TrivialCodecBase<AnimQuat> {
    static const char* type_name() { return "rotation"; }
    static void load(AnimQuat& v, const sp::Json& j, sp::LoadContext&) {
        if (!j.is_array() || j.size() != 4) detail::expected("a rotation [x, y, z, w]", j);
        v = {detail::number(j[0], "a number"), detail::number(j[1], "a number"),
             detail::number(j[2], "a number"), detail::number(j[3], "a number")};
    }
    static sp::Json save(AnimQuat v, sp::SaveContext&) { return sp::Json::array({v.x, v.y, v.z, v.w}); }
};

class Animations : public sp::Component {
    SP_COMPONENT(Animations)
public:
    bool halt = true;   // stop flag: set by StopAnimate, cleared by every start entry
    bool wave = false;  // run flag: always the opposite of halt once anything ran

    void StartJumpAnimation();
    void StartZoomInZoomOut();
    void StartZoomOutZoomIn();
    void StartWaveAnimation();
    void StartShakeAnimation();
    void StartScaleInYAnimation(sp::ObjectRef obj);
    void StartZoomOutShakeZoomIn();
    void StartOneJump();
    // Stops every running motion t s from now (never inside this call).
    void StopAfterTime(float t);

private:
    sp::Vec3 Initialpos;
    sp::Vec3 InitialScale;
    sp::Vec3 ZoomScale;
    float ZoomFactor = 0.5f;
    float angle = 20.0f;
    float speed = 4.5f;
    AnimQuat qStart;
    AnimQuat qEnd;

    void StopAnimate();
    void Begin();

    sp::Routine Jump();
    sp::Routine OneJumpRoutine();
    sp::Routine ScaleInY(sp::ObjectRef obj);
    sp::Routine Shake();
    sp::Routine Wave();
    sp::Routine ZoomInZoomOut();
    sp::Routine ZoomOutZoomIn();
    sp::Routine Pulse(float factor, double tail);
    sp::Routine ZoomOutShakeZoomIn();
};
