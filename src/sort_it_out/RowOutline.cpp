#include "sort_it_out/RowOutline.h"

#include "platform/render/sprite_renderer.h"

SP_REGISTER(RowOutline)

void RowOutline::reflect(sp::TypeBuilder<RowOutline>& t) {
    t.field("Shape", &RowOutline::Shape).field("Outlines", &RowOutline::Outlines);
}

void RowOutline::on_start() {
    shown_ = get_component<sp::SpriteRenderer>()->color;
}

void RowOutline::on_update() {
    auto box = get_component<sp::SpriteRenderer>();
    if (!box) return;
    // Hidden until the shape has flown in, and when no outline fits its sprite.
    sp::Color color = shown_;
    color.a = 0;
    if (Shape.alive() && Shape->active_in_hierarchy())
        if (auto shape = Shape->get_component<sp::SpriteRenderer>()) {
            const std::string want = shape->sprite.name() + "_outline";
            for (const sp::Sprite& outline : Outlines)
                if (outline.name() == want) {
                    box->sprite = outline;
                    color = shown_;
                }
        }
    box->color = color;
}
