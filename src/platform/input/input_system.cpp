#include "platform/input/pointer.h"

#include <utility>

#include "platform/physics/box_collider_2d.h"
#include "platform/render/camera.h"
#include "platform/render/scene_fade.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/ui.h"

namespace sp {

namespace {
InputSystem* g_current = nullptr;
// Game time is a sum of float frame durations; a hold of exactly 1 s must count.
constexpr double kHoldSlack = 1e-6;

bool shown(const GameObject& o) { return o.live() && !o.pending_destroy() && o.active_in_hierarchy(); }

// Names from the root down: the same button in a reloaded scene has the same path.
std::string path_of(const GameObject& o) {
    std::string path = o.name();
    for (GameObject* p = o.parent().get(); p; p = p->parent().get()) path = p->name() + "/" + path;
    return path;
}
}  // namespace

InputSystem::InputSystem(Engine& engine) : engine_(engine) { g_current = this; }

InputSystem::~InputSystem() {
    if (g_current == this) g_current = nullptr;
}

InputSystem* InputSystem::current() { return g_current; }

void InputSystem::pointer_down(Vec2 screen) { queue_.push_back({Event::Down, screen}); }
void InputSystem::pointer_move(Vec2 screen) { queue_.push_back({Event::Move, screen}); }
void InputSystem::pointer_up() { queue_.push_back({Event::Up, position_}); }
void InputSystem::pointer_cancel() { queue_.push_back({Event::Cancel, position_}); }

Button* InputSystem::button_at(Vec2 screen) const {
    // Later in hierarchy order is drawn on top; a higher canvas order beats both.
    Button* best = nullptr;
    int best_order = 0;
    engine_.for_each_object([&](GameObject& o) {
        if (!shown(o)) return;
        Ref<Button> b = o.get_component<Button>();
        if (!b || !b->enabled()) return;  // a disabled button takes nothing: the touch falls through
        Canvas* canvas = Canvas::of(o);
        if (!canvas || !b->contains_canvas_point(canvas->screen_to_canvas(screen))) return;
        if (!best || canvas->sorting_order >= best_order) {
            best = b.get();
            best_order = canvas->sorting_order;
        }
    });
    return best;
}

ObjectRef InputSystem::collider_at(Vec2 screen) const {
    Camera* cam = Camera::main();
    if (!cam) return {};
    Vec2 p = cam->screen_to_world({screen.x, screen.y, 0}).xy();
    ObjectRef best;
    int best_order = 0;
    engine_.for_each_object([&](GameObject& o) {
        if (!shown(o)) return;
        Ref<BoxCollider2D> col = o.get_component<BoxCollider2D>();
        if (!col || !col->enabled() || !col->contains_world_point(p)) return;
        Ref<SpriteRenderer> sr = o.get_component<SpriteRenderer>();
        int order = sr ? sr->sorting_order : 0;
        if (best.is_null() || order >= best_order) {
            best = o.ref();
            best_order = order;
        }
    });
    return best;
}

void InputSystem::run_phase(Phase p) {
    if (p != Phase::Input) return;
    down_this_frame_ = false;
    if (load_waiting_ && !engine_.load_pending()) {
        load_waiting_ = false;
        loading_until_ = engine_.time() + kLoadSettle;
    }
    // Notices may feed the pointer again (they land in the next frame's queue).
    work_.swap(queue_);
    queue_.clear();
    for (const Event& e : work_) apply(e);
    work_.clear();
    if (held_) drag();
}

void InputSystem::apply(const Event& e) {
    switch (e.kind) {
        case Event::Down:
            if (held_) release();  // a lost release: end the old touch first
            position_ = e.at;
            press(e.at);
            break;
        case Event::Move:
            position_ = e.at;
            if (held_) moved_since_drag_ = true;
            break;
        case Event::Up:
            if (held_) release();
            break;
        case Event::Cancel:
            if (held_) cancel();
            break;
    }
}

void InputSystem::press(Vec2 at) {
    held_ = true;
    down_this_frame_ = true;
    moved_since_drag_ = false;
    touched_ = {};
    pressed_button_ = {};
    // A tap on "back" while the screen goes dark must not start a second load; the
    // scene fading in takes touches, so a quick child is not ignored for its first moments.
    if (SceneFade* fade = SceneFade::current(); fade && fade->fading_out()) return;
    if (Button* b = button_at(at)) {
        if (loading(*b)) return;  // swallowed: neither this button nor the world behind it
        b->set_pressed(true);
        b->pressed_since = engine_.time();
        pressed_button_ = b->gameObject();
        return;  // a button under the finger keeps the touch from the world behind it
    }
    touched_ = collider_at(at);
    if (!touched_.is_null()) notify(touched_, &Component::on_touch_down);
}

void InputSystem::drag() {
    moved_since_drag_ = false;
    if (!touched_.is_null()) notify(touched_, &Component::on_drag);
}

void InputSystem::release() {
    // The finger may move and lift within one frame: let the drag see where it lifted.
    if (moved_since_drag_) drag();
    held_ = false;
    ObjectRef touched = std::exchange(touched_, {});
    ObjectRef pressed = std::exchange(pressed_button_, {});
    if (!touched.is_null()) notify(touched, &Component::on_release);
    if (pressed.is_null()) return;
    GameObject* o = pressed.get();
    Ref<Button> b = o ? o->get_component<Button>() : Ref<Button>{};
    if (!b) return;
    b->set_pressed(false);
    if (!shown(*o) || !b->enabled()) return;
    Canvas* canvas = Canvas::of(*o);
    if (!canvas || !b->contains_canvas_point(canvas->screen_to_canvas(position_))) return;
    if (engine_.time() - b->pressed_since + kHoldSlack < b->hold_seconds) return;
    const bool was_pending = engine_.load_pending();
    std::string path = path_of(*o);
    b->click();
    if (!was_pending && engine_.load_pending()) {
        loading_button_ = std::move(path);
        load_waiting_ = true;
    }
}

bool InputSystem::loading(const Button& b) const {
    if (loading_button_.empty() || (!load_waiting_ && engine_.time() >= loading_until_)) return false;
    return path_of(b.object()) == loading_button_;
}

void InputSystem::cancel() {
    held_ = false;
    moved_since_drag_ = false;
    ObjectRef touched = std::exchange(touched_, {});
    ObjectRef pressed = std::exchange(pressed_button_, {});
    if (!touched.is_null()) notify(touched, &Component::on_cancel);
    if (GameObject* o = pressed.get())
        if (Ref<Button> b = o->get_component<Button>()) b->set_pressed(false);
}

void InputSystem::notify(ObjectRef obj, void (Component::*notice)()) {
    GameObject* o = obj.get();
    if (!o || !shown(*o)) return;
    engine_.start_pending(*o);
    if (obj.get() != o || !shown(*o)) return;
    // By index: a notice may add components to its own object.
    for (std::size_t i = 0; i < o->components().size(); ++i) {
        (o->components()[i].get()->*notice)();
        if (obj.get() != o) return;
    }
}

Vec2 pointer_position() {
    InputSystem* in = InputSystem::current();
    return in ? in->position() : Vec2{};
}

}  // namespace sp
