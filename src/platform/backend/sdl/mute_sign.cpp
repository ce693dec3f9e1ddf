#include "platform/backend/sdl/mute_sign.h"

#include <algorithm>

namespace sp::sdl {
namespace {

// The art's outline colour and a soft rose: calm, not an alarm.
constexpr Color kInk{0.23f, 0.17f, 0.31f, 0.85f};
constexpr Color kSlash{0.86f, 0.36f, 0.45f, 0.95f};

DrawItem solid(float cx, float cy, float w, float h, float angle, Color c) {
    DrawItem d;
    d.kind = DrawItem::Kind::Solid;
    d.cx = cx, d.cy = cy, d.w = w, d.h = h, d.angle = angle, d.color = c;
    return d;
}

}  // namespace

MuteSignPlace mute_sign_place(int w, int h) {
    // About a finger-tip on a tablet; never so small it is a speck.
    float side = std::max(28.0f, 0.055f * static_cast<float>(std::min(w, h)));
    float margin = side * 0.35f;
    return {margin + side / 2, static_cast<float>(h) - margin - side / 2, side};
}

void add_mute_sign(DrawList& list) {
    MuteSignPlace p = mute_sign_place(list.width, list.height);
    float s = p.side;
    DrawItem disc;  // a sprite item without a picture is a soft-edged disc
    disc.kind = DrawItem::Kind::Sprite;
    disc.cx = p.cx, disc.cy = p.cy, disc.w = disc.h = s;
    disc.color = {1, 1, 1, 0.8f};
    list.items.push_back(disc);

    DrawItem rim;  // a faint ring, so the disc shows on light backgrounds too
    rim.kind = DrawItem::Kind::Ring;
    rim.cx = p.cx, rim.cy = p.cy, rim.w = rim.h = s;
    rim.color = {kInk.r, kInk.g, kInk.b, 0.25f};
    rim.progress = 1;
    list.items.push_back(rim);

    // The loudspeaker: a box, and a cone widening to the right in four steps.
    float left = p.cx - 0.25f * s;
    list.items.push_back(solid(left + 0.10f * s, p.cy, 0.20f * s, 0.30f * s, 0, kInk));
    for (int i = 0; i < 4; ++i) {
        float step = static_cast<float>(i);
        list.items.push_back(
            solid(left + (0.23f + 0.065f * step) * s, p.cy, 0.07f * s, (0.38f + 0.08f * step) * s, 0, kInk));
    }
    // The stroke through it, on a light rim so it reads over the dark speaker.
    list.items.push_back(solid(p.cx, p.cy, 0.78f * s, 0.16f * s, 45, {1, 1, 1, 0.9f}));
    list.items.push_back(solid(p.cx, p.cy, 0.74f * s, 0.085f * s, 45, kSlash));
}

}  // namespace sp::sdl
