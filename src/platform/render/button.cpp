#include <cmath>

#include "platform/core/engine.h"
#include "platform/render/ui.h"

namespace sp {

SP_REGISTER(Button)

void Button::reflect(TypeBuilder<Button>& t) {
    t.field("enabled", &Button::enabled_)
        .field("size", &Button::size_)
        .field("on_click", &Button::on_click)
        .field("hold_seconds", &Button::hold_seconds);
}

Vec2 Button::hit_size() const {
    Vec2 s = size_;
    if (s.x == 0 && s.y == 0) {
        if (Ref<Image> img = get_component<Image>()) s = img->size;
        else if (Ref<Text> txt = get_component<Text>()) s = txt->size;
    }
    Vec3 k = object().lossy_scale();
    return {s.x * std::fabs(k.x), s.y * std::fabs(k.y)};
}

bool Button::contains_canvas_point(Vec2 p) const {
    Vec2 s = hit_size();
    if (!(s.x > 0) || !(s.y > 0)) return false;  // zero size (or scaled to nothing) takes nothing
    Vec3 c = object().position();
    return std::fabs(p.x - c.x) <= s.x * 0.5f && std::fabs(p.y - c.y) <= s.y * 0.5f;
}

void Button::click() {
    // A copy: an operation may rewire this very button.
    std::vector<ClickBinding> bindings = on_click;
    for (const ClickBinding& b : bindings) {
        GameObject* target = b.object.get();
        Component* comp = target && !target->pending_destroy() ? target->get_component(b.component) : nullptr;
        const OpInfo* op = comp ? comp->type_info().op(b.operation) : nullptr;
        if (!op) {
            if (Engine::exists())
                Engine::get().warn("button '" + object().name() + "': " + b.component + "." + b.operation +
                                   " is gone; click skipped");
            continue;
        }
        OpArg arg;
        if (b.argument.is_string() && b.argument.get<std::string>() == "$button") arg.object = gameObject();
        else if (b.argument.is_string()) arg.text = b.argument.get<std::string>();
        else if (b.argument.is_number()) arg.number = b.argument.get<double>();
        else if (b.argument.is_object()) arg.object = b.argument_object;
        op->call(comp, arg);
    }
}

}  // namespace sp
