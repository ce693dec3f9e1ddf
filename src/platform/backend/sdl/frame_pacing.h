#pragma once
// When the window draws and presents a frame. Every present costs the display a whole
// frame of work (in a browser, the page's compositing too), however little changed,
// so: nothing is drawn while the frame would show the same pixels; small motion alone
// (a breathing button) is drawn at a lower rate, and once nobody has touched anything
// for a while at a calm rate, at which the host may also run fewer frames. A touch,
// a drag and anything that changes much of the screen are drawn at once, every frame.
#include <cstdint>

#include "platform/backend/sdl/draw_list.h"

namespace sp::sdl {

// Fingerprint of the pixels a list draws: its items with their geometry and colour
// only as fine as 8-bit pixels can show (a step below 1/512 of a pixel, or of a colour
// level's width, changes none by more than a rounding). Equal fingerprints draw the
// same picture.
std::uint64_t look_of(const DrawList& list);

class FramePacer {
public:
    static constexpr double kSmallFps = 30;    // small motion alone
    // ...and nobody has touched anything for kCalmAfter: each present costs a browser a
    // whole composited frame, and six a second still show a slow breath (the menu's play
    // button steps about 2 px a present on a tablet).
    static constexpr double kCalmFps = 6;
    static constexpr double kCalmAfter = 2.0;  // seconds
    static constexpr int kSmallStreak = 10;    // drawn frames in a row that redrew little
    static constexpr float kSmallShare = 0.15f;

    // A touch, a click or a key at this time (seconds).
    void input(double now) { last_input_ = now; }
    // Whether this frame draws and presents: forced (the first frame, a screenshot,
    // pixels lost), or it shows other pixels than the last one presented and its slot
    // has come. held: a finger or button is down.
    bool wants(double now, bool held, bool forced, std::uint64_t look) const;
    // The frame was drawn and presented; share: how much of the screen it redrew (0..1).
    void presented(double now, std::uint64_t look, float share);
    // Seconds the host may leave between frames now that only slow motion is left, or
    // 0: every display frame.
    double calm_interval(double now, bool held) const;

private:
    bool small(bool held) const { return !held && small_streak_ >= kSmallStreak; }
    bool calm(double now, bool held) const { return small(held) && now - last_input_ > kCalmAfter; }

    double last_input_ = -1e9;
    double last_present_ = -1e9;
    std::uint64_t last_look_ = 0;
    bool presented_ = false;
    int small_streak_ = 0;
};

}  // namespace sp::sdl
