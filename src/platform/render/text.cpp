/*
 * Registers the Text component and binds its scene fields to members.
 */
#include "platform/render/ui.h"

namespace sp {

SP_REGISTER(Text)

void Text::reflect(TypeBuilder<Text>& t) {
    // Scene files use these strings as keys; keep them when renaming a member.
    t.field("text", &Text::text)
        .field("font_size", &Text::font_size)
        .field("color", &Text::color)
        .field("size", &Text::size)
        .field("outline", &Text::outline);
}

}  // namespace sp
