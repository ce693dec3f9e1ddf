#pragma once
// Draws a sprite at its object's world placement, tinted by colour (alpha included).
// Higher sorting order is drawn on top; equal orders draw in scene order.
#include "platform/core/reflection.h"

namespace sp {

class SpriteRenderer : public Component {
    SP_COMPONENT(SpriteRenderer)
public:
    // World-space bounds size: sprite size times the object's world scale.
    Vec2 bounds_size() const;

    // Scene fields: "sprite", "color", "sorting_order".
    Sprite sprite;
    Color color{1, 1, 1, 1};
    int sorting_order = 0;
};

}  // namespace sp
