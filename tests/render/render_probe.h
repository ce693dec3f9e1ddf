#pragma once
// A component with one operation of each argument kind, for click bindings.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"

namespace sp::test {

class RenderProbe : public Component {
    SP_COMPONENT(RenderProbe)
public:
    void Hit() { calls.push_back("Hit"); }
    void HitWith(ObjectRef o) {
        calls.push_back("HitWith:" + (o.alive() ? o->name() : std::string("-")));
        last_object = o;
    }
    void Amount(float v) { calls.push_back("Amount:" + std::to_string(static_cast<int>(v))); }
    void Say(std::string s) { calls.push_back("Say:" + s); }
    std::vector<std::string> calls;
    ObjectRef last_object;
};

// Frames of a fixed 1/60 s.
inline void run_frames(Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.step(1.0f / 60);
}

}  // namespace sp::test
