#include "platform/backend/headless/headless_game.h"

#include <cmath>
#include <cstdio>

#include "platform/core/reflection.h"
#include "platform/core/trace_line.h"
#include "platform/inspect/object_query.h"
#include "platform/core/start_through.h"
#include "platform/input/pointer.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/ui.h"
#include "platform/services/ads.h"
#include "platform/tween/tween.h"

namespace sp::headless {

namespace {
ScreenshotFunction g_screenshot = nullptr;

// Goes through the trace's own number helper, so a value in an object state reads like the same
// value in an event.
Json round5(double v) { return trace_number(v); }
Json vec_json(Vec3 v) { return Json::array({round5(v.x), round5(v.y), round5(v.z)}); }
Json vec_json(Vec2 v) { return Json::array({round5(v.x), round5(v.y)}); }
Json color_json(Color c) { return Json::array({round5(c.r), round5(c.g), round5(c.b), round5(c.a)}); }

// Gives a field's save call this game's object_state for the objects the field refers to. It holds
// a plain reference to the game, so it must not outlive it.
class StateSaver : public SaveContext {
public:
    explicit StateSaver(const HeadlessGame& g) : g_(g) {}
    Json object_state(ObjectRef obj) override { return g_.object_state(obj); }

private:
    const HeadlessGame& g_;
};

}  // namespace

void set_screenshot_function(ScreenshotFunction f) { g_screenshot = f; }
ScreenshotFunction screenshot_function() { return g_screenshot; }

HeadlessGame::HeadlessGame(const Options& o) {
    screen::set_size(o.screen_width, o.screen_height);
    // A rate of zero or less falls back to 60 frames a second; a rate of 50 gives a frame of 0.02
    // s.
    dt_ = o.fps > 0 ? 1.0f / o.fps : 1.0f / 60;
    PlatformOptions po;
    po.asset_root = o.asset_root;
    po.seed = o.seed;
    po.test_ads = o.test_ads;
    platform_ = std::make_unique<Platform>(po);
    error_ = platform_->error();
    engine().set_trace(this);
    if (o.scene_dir) engine().set_scene_dir(o.scene_dir->string());
    // The random touches have a generator of their own, seeded from the same option, so equal
    // seeds repeat the same draws. The unsigned product simply wraps for large seeds.
    monkey_rng_.seed(o.seed * 0x9E3779B97F4A7C15ull + 17);
}

HeadlessGame::~HeadlessGame() {
    // The engine was given this object's address as its sink. platform_ is declared first and
    // therefore destroyed last, after events_ is gone, so the link has to be cut here or an event
    // raised during the platform's teardown would reach destroyed members.
    if (platform_) engine().set_trace(nullptr);
}

std::optional<std::string> HeadlessGame::start(const std::string& scene) {
    auto err = engine().load_scene_now(scene);
    if (err) emit(Json{{"event", "error"}, {"text", *err}});
    return err;
}

std::optional<std::string> HeadlessGame::start_through(const std::string& boot, const std::string& scene) {
    // Passes the same frame length that step_frame uses, so the boot frame is timed like the later
    // ones.
    auto err = sp::start_through(engine(), boot, scene, dt_);
    if (err) emit(Json{{"event", "error"}, {"text", *err}});
    return err;
}

void HeadlessGame::step_frame() {
    if (!plan_.empty()) {
        PointerStep s = plan_.front();
        plan_.pop_front();
        InputSystem& in = platform_->input();
        switch (s.kind) {
            case PointerStep::Down: in.pointer_down(s.at); break;
            case PointerStep::Move: in.pointer_move(s.at); break;
            case PointerStep::Up: in.pointer_up(); break;
            case PointerStep::Cancel: in.pointer_cancel(); break;
        }
    }
    engine().step(dt_);
}

void HeadlessGame::run_frames(int n) {
    // A quit request ends the run early, so fewer than n frames may pass; a negative n runs none.
    for (int i = 0; i < n && !engine().quit_requested(); ++i) step_frame();
}

void HeadlessGame::run_seconds(double s) {
    // Nearest whole frame: at 60 fps, 3.3 s gives 198 frames, while 0.005 s gives none.
    run_frames(static_cast<int>(std::llround(s / dt_)));
}

std::optional<Vec2> HeadlessGame::screen_point_of(ObjectRef obj) const { return sp::screen_point_of(obj); }

bool HeadlessGame::tap(ObjectRef obj) {
    // The point is taken now, not when the step runs. An object that moves while earlier steps are
    // still queued is touched where it stood at this call.
    auto p = screen_point_of(obj);
    if (!p) return false;
    plan_.push_back({PointerStep::Down, *p});
    plan_.push_back({PointerStep::Up, *p});
    return true;
}

bool HeadlessGame::down(ObjectRef obj) {
    auto p = screen_point_of(obj);
    if (!p) return false;
    plan_.push_back({PointerStep::Down, *p});
    return true;
}

void HeadlessGame::down_at(Vec2 screen) { plan_.push_back({PointerStep::Down, screen}); }

bool HeadlessGame::move(ObjectRef obj) {
    auto p = screen_point_of(obj);
    if (!p) return false;
    plan_.push_back({PointerStep::Move, *p});
    return true;
}

void HeadlessGame::move_to(Vec2 screen) { plan_.push_back({PointerStep::Move, screen}); }

void HeadlessGame::up() { plan_.push_back({PointerStep::Up, {}}); }
void HeadlessGame::cancel() { plan_.push_back({PointerStep::Cancel, {}}); }

bool HeadlessGame::drag(ObjectRef obj, ObjectRef target, double seconds) {
    auto from = screen_point_of(obj);
    auto to = screen_point_of(target);
    // Both points are needed before anything is queued, so a failed drag leaves no lone touch down
    // behind.
    if (!from || !to) return false;
    plan_.push_back({PointerStep::Down, *from});
    // At least one move is queued even for zero seconds, which also keeps n from being a zero
    // divisor below. With 0.5 s at 60 fps n is 30: the moves lie at 1/30, 2/30 and so on up to the
    // target, and with the down and the up the drag takes 32 frames.
    int n = std::max(1, static_cast<int>(std::llround(seconds / dt_)));
    for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n);
        plan_.push_back({PointerStep::Move, *from + (*to - *from) * t});
    }
    plan_.push_back({PointerStep::Up, *to});
    return true;
}

ObjectRef HeadlessGame::object(const std::string& query, std::string* error) const {
    return find_by_query(engine_const(), query, error);
}

// A null or dead reference gives JSON null. Parts the object lacks are written as null, except
// button and camera, whose keys are left out altogether.
Json HeadlessGame::object_state(ObjectRef obj) const {
    GameObject* g = obj.get();
    if (!g) return Json();
    Json s;
    s["name"] = g->name();
    s["active"] = g->active_self();
    s["visible"] = g->active_in_hierarchy();
    s["position"] = vec_json(g->position());
    s["local_position"] = vec_json(g->local_position());
    s["scale"] = vec_json(g->local_scale());
    s["rotation"] = vec_json(g->euler_angles());
    Json sprite, text, color, order;
    // A sprite renderer takes precedence over an image. A text lends its colour only if neither of
    // them set one, and a particle system its sorting order only if no sprite renderer did.
    if (auto r = g->get_component<SpriteRenderer>()) {
        sprite = r->sprite ? Json(r->sprite.name()) : Json();
        color = color_json(r->color);
        order = r->sorting_order;
    } else if (auto im = g->get_component<Image>()) {
        sprite = im->sprite ? Json(im->sprite.name()) : Json();
        color = color_json(im->color);
    }
    if (auto t = g->get_component<Text>()) {
        text = t->text;
        if (color.is_null()) color = color_json(t->color);
    }
    if (order.is_null())
        if (auto ps = g->get_component<ParticleSystem>()) order = ps->sorting_order;
    s["sprite"] = sprite;
    s["text"] = text;
    s["color"] = color;
    s["sorting_order"] = order;
    if (auto c = g->get_component<BoxCollider2D>())
        s["collider"] = Json{{"enabled", c->enabled()}, {"size", vec_json(c->size())}};
    else
        s["collider"] = Json();
    if (auto rb = g->get_component<Rigidbody2D>()) s["gravity_scale"] = round5(rb->gravity_scale());
    else s["gravity_scale"] = Json();
    if (auto b = g->get_component<Button>()) s["button"] = Json{{"enabled", b->enabled()}};
    if (auto cam = g->get_component<Camera>()) s["camera"] = Json{{"orthographic_size", round5(cam->orthographic_size())}};
    GameObject* p = g->parent().get();
    s["parent"] = p ? Json(p->name()) : Json();
    s["tweens"] = tween::count(obj);
    return s;
}

namespace {
// "TYPE.MEMBER": the type and the member's name, or an error text.
const TypeInfo* split_type_member(const std::string& query, std::string& member, std::string* error) {
    // The first dot splits, so anything after it, further dots included, belongs to the member
    // name. A text without a dot and an unknown type end in the same error.
    auto dot = query.find('.');
    const TypeInfo* type = dot == std::string::npos ? nullptr : TypeRegistry::get().find(query.substr(0, dot));
    if (!type) {
        if (error) *error = "no component type in '" + query + "'";
        return nullptr;
    }
    member = query.substr(dot + 1);
    return type;
}

// A field of TYPE and the component it lives on (nullptr for class-wide fields).
const FieldInfo* find_field(const Engine& e, const std::string& query, Component*& comp, std::string* error) {
    std::string name;
    const TypeInfo* type = split_type_member(query, name, error);
    if (!type) return nullptr;
    const FieldInfo* f = type->field(name);
    if (!f) {
        if (error) *error = type->name + " has no field '" + name + "'";
        return nullptr;
    }
    // An instance field belongs to the first component of the type that the engine finds. A static
    // field needs no component and leaves comp null, so it can be read and set even when the scene
    // holds none.
    comp = f->is_static ? nullptr : e.first_component(*type);
    if (!f->is_static && !comp) {
        if (error) *error = "no " + type->name + " in the scene";
        return nullptr;
    }
    return f;
}
}  // namespace

std::optional<Json> HeadlessGame::get_field(const std::string& query, std::string* error) {
    Component* c = nullptr;
    const FieldInfo* f = find_field(engine(), query, c, error);
    if (!f) return std::nullopt;
    StateSaver saver(*this);
    return f->save(c, saver);
}

bool HeadlessGame::set_field(const std::string& query, const std::string& value, std::string* error) {
    Component* c = nullptr;
    const FieldInfo* f = find_field(engine(), query, c, error);
    if (!f) return false;
    // The field itself parses the text and answers false when it does not fit; the message then
    // names the type it expects.
    if (!f->set_text(c, value)) {
        if (error) *error = "'" + value + "' does not fit " + query + " (" + f->type + ")";
        return false;
    }
    return true;
}

bool HeadlessGame::call(const std::string& query, std::string* error) {
    std::string name;
    const TypeInfo* type = split_type_member(query, name, error);
    if (!type) return false;
    const OpInfo* op = type->op(name);
    if (!op) {
        if (error) *error = type->name + " has no operation '" + name + "'";
        return false;
    }
    Component* c = engine().first_component(*type);
    if (!c) {
        if (error) *error = "no " + type->name + " in the scene";
        return false;
    }
    // Runs at once with an empty argument, unlike pointer input, which waits for the next frames.
    op->call(c, OpArg{});
    return true;
}

// Asks the platform for its test ads on each call, whatever the test_ads option was.
void HeadlessGame::set_ads_ready(bool ready) { platform_->enable_test_ads().set_ready(ready); }

// A new gesture begins only when the queue is empty, with a chance of 12 percent per frame, so
// random gestures do not overlap each other or input queued earlier. Steps left over when the time
// is up stay queued for the next run.
void HeadlessGame::monkey(double seconds) {
    int frames = static_cast<int>(std::llround(seconds / dt_));
    auto pick = [&](int n) { return monkey_rng_.range(0, n); };
    auto chance = [&](double p) { return monkey_rng_.unit_double() < p; };
    std::vector<ObjectRef> targets;
    for (int f = 0; f < frames && !engine().quit_requested(); ++f) {
        if (plan_.empty() && chance(0.12)) {
            // Aim at something touchable most of the time, anywhere otherwise.
            targets.clear();
            // Collected anew for each gesture, since objects come and go between them. An object
            // with an enabled button is listed once even if it also has a collider; one with a
            // disabled button can still qualify through its collider.
            engine().for_each_object([&](GameObject& g) {
                if (!g.active_in_hierarchy()) return;
                if (auto b = g.get_component<Button>(); b && b->enabled()) targets.push_back(g.ref());
                else if (auto c = g.get_component<BoxCollider2D>(); c && c->enabled()) targets.push_back(g.ref());
            });
            Vec2 at{static_cast<float>(pick(screen::width())), static_cast<float>(pick(screen::height()))};
            // The chance is drawn only when there are targets, so the random sequence depends on
            // what the scene holds. A target without a screen point leaves the random point in
            // place.
            if (!targets.empty() && chance(0.75))
                if (auto p = screen_point_of(targets[static_cast<std::size_t>(pick(static_cast<int>(targets.size())))]))
                    at = *p;
            plan_.push_back({PointerStep::Down, at});
            int hold = pick(50);
            Vec2 to{static_cast<float>(pick(screen::width())), static_cast<float>(pick(screen::height()))};
            if (!targets.empty() && chance(0.5))
                if (auto p = screen_point_of(targets[static_cast<std::size_t>(pick(static_cast<int>(targets.size())))]))
                    to = *p;
            // A hold of 0 queues no moves, so the division by hold is not reached and the release
            // follows the down directly.
            for (int i = 1; i <= hold; ++i)
                plan_.push_back({PointerStep::Move, at + (to - at) * (static_cast<float>(i) / static_cast<float>(hold))});
            plan_.push_back({PointerStep::Up, to});
        }
        step_frame();
    }
}

void HeadlessGame::emit(Json event) {
    Json e;
    e["frame"] = engine().frame();
    e["t"] = round5(engine().time());
    // Copied after the stamps, so an event carrying its own frame or t key would replace them in
    // the stored form.
    for (auto it = event.begin(); it != event.end(); ++it) e[it.key()] = it.value();
    if (!echo_) {
        events_.push_back(std::move(e));
    } else {
        std::string line = trace_line(engine().frame(), engine().time(), event);
        std::fprintf(echo_, "%s\n", line.c_str());
        // Flushed per event so that a reader at the other end of a pipe sees it at once instead of
        // when the buffer fills.
        std::fflush(echo_);
    }
}

std::vector<std::string> HeadlessGame::clips() const {
    std::vector<std::string> out;
    for (const auto& e : events_)
        if (e.value("event", "") == "clip") out.push_back(e.value("name", ""));
    return out;
}

std::vector<std::string> HeadlessGame::logs() const {
    std::vector<std::string> out;
    for (const auto& e : events_)
        if (e.value("event", "") == "log") out.push_back(e.value("text", ""));
    return out;
}

std::vector<Json> HeadlessGame::events_of(const std::string& kind) const {
    std::vector<Json> out;
    for (const auto& e : events_)
        if (e.value("event", "") == kind) out.push_back(e);
    return out;
}

}  // namespace sp::headless
