#pragma once
// Objects named the way the script runner names them, and where they are on the
// screen: the runner, the tests and the browser page's test hook share these.
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace sp {

// A name (first in scene order), TYPE.FIELD or TYPE.FIELD[i] (the object a field of
// the first TYPE component refers to), then /NAME or /#N for children. Returns a
// null ref and sets *error when nothing matches.
ObjectRef find_by_query(const Engine& engine, const std::string& query, std::string* error = nullptr);

// The screen point a touch on the object aims at, in pixels from the top left: a UI
// element's centre, a collider's centre, else the object's position. Nothing when the
// object is dead or the scene has no camera.
std::optional<Vec2> screen_point_of(ObjectRef obj);

}  // namespace sp
