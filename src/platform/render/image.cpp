/*
 * Registers the image component and binds its sprite, tint and layout settings to scene fields.
 */
#include "platform/render/ui.h"

namespace sp {

SP_REGISTER(Image)

void Image::reflect(TypeBuilder<Image>& t) {
    t.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("size", &Image::size)
        .field("preserve_aspect", &Image::preserve_aspect);
}

}  // namespace sp
