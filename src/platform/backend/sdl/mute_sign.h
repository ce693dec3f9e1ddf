#pragma once
// While the sound is off, a small crossed-out loudspeaker sits in the bottom-left
// corner, so a grown-up can see why the game is quiet. It is drawn over everything
// and takes no touches.
#include "platform/backend/sdl/draw_list.h"

namespace sp::sdl {

struct MuteSignPlace {
    float cx = 0, cy = 0;  // centre, output pixels
    float side = 0;        // diameter of its disc
};

// Where the sign goes on a w x h output.
MuteSignPlace mute_sign_place(int w, int h);

// Appends the sign to the list (call after the frame's list is collected).
void add_mute_sign(DrawList& list);

}  // namespace sp::sdl
