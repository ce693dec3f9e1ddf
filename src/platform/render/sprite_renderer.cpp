/*
 * Registers the sprite component's scene fields and measures its size in the world.
 */
#include "platform/render/sprite_renderer.h"

#include <cmath>

namespace sp {

SP_REGISTER(SpriteRenderer)

void SpriteRenderer::reflect(TypeBuilder<SpriteRenderer>& t) {
    t.field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("sorting_order", &SpriteRenderer::sorting_order);
}

Vec2 SpriteRenderer::bounds_size() const {
    Vec2 s = sprite.size();
    Vec3 k = object().lossy_scale();
    // fabs keeps a mirrored sprite's size positive: width 3 at scale -2 gives 6.
    return {s.x * std::fabs(k.x), s.y * std::fabs(k.y)};
}

}  // namespace sp
