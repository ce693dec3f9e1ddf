#pragma once
// Flat shapes drawn as triangles with a one-pixel fading rim, so rotated quads and
// arcs have smooth edges on every renderer (the software one included).
#include <SDL.h>

#include "platform/backend/sdl/painter.h"

#include "platform/core/math.h"

namespace sp::sdl {

// A w x h rectangle centred at (cx, cy), turned by angle degrees clockwise.
void fill_quad(Painter& painter, float cx, float cy, float w, float h, float angle, Color c);
// A ring between radii inner and outer, swept clockwise from twelve o'clock over
// progress (0..1) of a full turn; round caps at both ends.
void fill_arc(Painter& painter, float cx, float cy, float inner, float outer, float progress, Color c);
// The part of a square picture of side `side` centred at (cx, cy) that lies in the
// sector swept clockwise from twelve o'clock over progress of a full turn.
void texture_sector(Painter& painter, const Picture& picture, float cx, float cy, float side, float progress, Color c);

SDL_Color to_sdl(Color c);

}  // namespace sp::sdl
