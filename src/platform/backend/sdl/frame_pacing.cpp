#include "platform/backend/sdl/frame_pacing.h"

#include <cmath>
#include <functional>
#include <string>

namespace sp::sdl {
namespace {

struct Mix {
    std::uint64_t h = 1469598103934665603ull;
    void i(std::uint64_t v) {
        for (int k = 0; k < 8; ++k, v >>= 8) h = (h ^ (v & 0xFFu)) * 1099511628211ull;
    }
    // v to the nearest 1/per: a change within that is not seen. Rounded, not floored:
    // the usual values (whole pixels, full colours) then sit in the middle of a step.
    void q(float v, float per) { i(static_cast<std::uint64_t>(std::llround(static_cast<double>(v) * per))); }
    void c(Color v) { q(v.r, 512), q(v.g, 512), q(v.b, 512), q(v.a, 512); }
};

// A rotation by this many degrees moves nothing on a screen of 4,000 px by 1/512 px.
constexpr float kAngleSteps = 32768;

}  // namespace

std::uint64_t look_of(const DrawList& list) {
    Mix x;
    x.i(static_cast<std::uint64_t>(list.width) << 32 | static_cast<std::uint32_t>(list.height));
    x.c(list.background);
    for (const DrawItem& d : list.items) {
        x.i(static_cast<std::uint64_t>(d.kind) | (d.flip_x ? 0x100u : 0u) | (d.flip_y ? 0x200u : 0u));
        x.i(reinterpret_cast<std::uintptr_t>(d.sprite));
        // The edges, not the centre and size: a box that grows about its centre moves both.
        x.q(d.cx - d.w / 2, 512), x.q(d.cx + d.w / 2, 512), x.q(d.cy - d.h / 2, 512), x.q(d.cy + d.h / 2, 512);
        x.q(d.angle, kAngleSteps);
        x.c(d.color);
        if (d.kind == DrawItem::Kind::Text) {
            x.i(std::hash<std::string>{}(d.text));
            x.q(d.font_px, 512), x.q(d.wrap_px, 512), x.q(d.scale, 1 << 20);
            x.c(d.outline);
        }
        x.q(d.progress, 1 << 20);  // a ring's arc, a few thousand pixels long at most
    }
    return x.h;
}

bool FramePacer::wants(double now, bool held, bool forced, std::uint64_t look) const {
    if (forced || !presented_) return true;
    if (look == last_look_) return false;
    const double slot = calm(now, held) ? 1.0 / kCalmFps : small(held) ? 1.0 / kSmallFps : 0;
    // A quarter of a 60 Hz frame early is on time: frames never come exactly on the slot.
    return now - last_present_ >= slot - 0.25 / 60;
}

void FramePacer::presented(double now, std::uint64_t look, float share) {
    presented_ = true;
    last_present_ = now;
    last_look_ = look;
    small_streak_ = share < kSmallShare ? small_streak_ + 1 : 0;
}

double FramePacer::calm_interval(double now, bool held) const { return calm(now, held) ? 1.0 / kCalmFps : 0; }

}  // namespace sp::sdl
