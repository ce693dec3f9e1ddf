#include "platform/render/screen.h"
#include "platform/render/ui.h"

namespace sp {

SP_REGISTER(Canvas)

void Canvas::reflect(TypeBuilder<Canvas>& t) {
    t.field("reference_resolution", &Canvas::reference_resolution).field("sorting_order", &Canvas::sorting_order);
}

Canvas* Canvas::of(const GameObject& element) {
    const GameObject* at = &element;
    // Depth guard: a parent loop is impossible, but a walk must never hang.
    for (int depth = 0; at && at->live() && depth < 256; ++depth) {
        if (Ref<Canvas> c = at->get_component<Canvas>()) return c.get();
        at = at->parent().get();
    }
    return nullptr;
}

float Canvas::scale_factor() const {
    float ref = reference_resolution.y > 0 ? reference_resolution.y : 1080.0f;
    return static_cast<float>(screen::height()) / ref;
}

Vec2 Canvas::canvas_to_screen(Vec3 p) const {
    float k = scale_factor();
    return {screen::width() * 0.5f + p.x * k, screen::height() * 0.5f + p.y * k};
}

Vec2 Canvas::screen_to_canvas(Vec2 s) const {
    float k = scale_factor();
    return {(s.x - screen::width() * 0.5f) / k, (s.y - screen::height() * 0.5f) / k};
}

Vec2 Canvas::visible_size() const {
    float k = scale_factor();
    return {screen::width() / k, screen::height() / k};
}

}  // namespace sp
