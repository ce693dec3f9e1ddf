#include "platform/core/engine.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <span>

#include "platform/core/activity.h"
#include "platform/core/message_text.h"
#include "platform/core/reflection.h"
#include "platform/core/scene_loader.h"

namespace sp {

namespace {
Engine* g_engine = nullptr;
// Waits compare game time with a little slack, so that 12 frames of 1/60 s make 0.2 s.
constexpr double kTimeSlack = 1e-7;
}  // namespace

Engine::Engine() {
    if (g_engine) std::fprintf(stderr, "shapeplay: a second engine replaces the first\n");
    g_engine = this;
    // Each engine numbers its generations apart from the last one's, so a handle kept
    // from an earlier engine (a test's class-wide field) never resolves in this one.
    static std::uint32_t next_base = 1;
    generation_base_ = next_base;
    next_base += 0x100000;
    slots_.emplace_back();  // slot 0 is never used: index 0 means "no object"
}

Engine::~Engine() {
    // Routines first (their frames may hold handles), then every object.
    for (auto& r : routines_)
        if (r.h) r.h.destroy();
    routines_.clear();
    calls_.clear();
    std::vector<GameObject*> all;
    for (ObjectRef r : roots_)
        if (GameObject* g = r.get()) all.push_back(g);
    destroy_many(all);
    if (g_engine == this) g_engine = nullptr;
}

Engine& Engine::get() { return *g_engine; }
bool Engine::exists() { return g_engine != nullptr; }

void Engine::add_system(System* s) {
    if (std::find(systems_.begin(), systems_.end(), s) == systems_.end()) systems_.push_back(s);
}

void Engine::remove_system(System* s) { std::erase(systems_, s); }

// --- randomness, log ------------------------------------------------------------------

int Engine::random_range(int a, int b) {
    return rng_.range(a, b);
}

float Engine::random_float(float a, float b) {
    return rng_.range_float(a, b);
}

void Engine::emit(Json event) {
    if (trace_) trace_->emit(std::move(event));
}

void Engine::log(std::string_view text) {
    if (trace_) trace_->emit(Json{{"event", "log"}, {"text", std::string(text)}});
}

void Engine::warn(std::string_view text) {
    if (trace_) trace_->emit(Json{{"event", "warning"}, {"text", std::string(text)}});
    else print_error("warning: " + std::string(text));
}

// --- objects ------------------------------------------------------------------------

ObjectRef Engine::new_slot(std::string name) {
    std::uint32_t index;
    if (!free_slots_.empty()) {
        index = free_slots_.back();
        free_slots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        slots_.back().gen = generation_base_;
    }
    Slot& s = slots_[index];
    ObjectRef ref(index, s.gen);
    s.obj = std::make_unique<GameObject>(std::move(name), ref);
    s.obj->live_ = true;
    ++live_count_;
    return ref;
}

GameObject* Engine::resolve(ObjectRef r) const {
    if (r.index() == 0 || r.index() >= slots_.size()) return nullptr;
    const Slot& s = slots_[r.index()];
    return (s.gen == r.generation() && s.obj) ? s.obj.get() : nullptr;
}

ObjectRef Engine::create_object(std::string name, ObjectRef parent) {
    ObjectRef ref = new_slot(std::move(name));
    GameObject& g = *ref.get();
    if (GameObject* p = parent.get()) {
        g.parent_ = parent;
        p->children_.push_back(ref);
    } else {
        roots_.push_back(ref);
    }
    return ref;
}

void Engine::walk(ObjectRef r, const std::function<void(GameObject&)>& fn) const {
    GameObject* g = r.get();
    if (!g) return;
    fn(*g);
    for (std::size_t i = 0; i < g->children_.size(); ++i) walk(g->children_[i], fn);
}

void Engine::for_each_object(const std::function<void(GameObject&)>& fn) const {
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (GameObject* g = roots_[i].get(); g && g->in_scene_) walk(roots_[i], fn);
}

namespace {
ObjectRef find_in(const GameObject& g, std::string_view name) {
    if (!g.pending_destroy() && g.name() == name) return g.ref();
    for (ObjectRef c : g.children())
        if (GameObject* cg = c.get())
            if (ObjectRef r = find_in(*cg, name); !r.is_null()) return r;
    return {};
}
}  // namespace

ObjectRef Engine::find(std::string_view name) const {
    for (int pass = 0; pass < 2; ++pass)
        for (ObjectRef r : roots_)
            if (GameObject* g = r.get(); g && g->in_scene_ && g->survives_ == (pass == 1))
                if (ObjectRef hit = find_in(*g, name); !hit.is_null()) return hit;
    return {};
}

std::vector<ObjectRef> Engine::find_all(std::string_view name) const {
    std::vector<ObjectRef> out;
    for (int pass = 0; pass < 2; ++pass)
        for (ObjectRef r : roots_)
            if (GameObject* g = r.get(); g && g->in_scene_ && g->survives_ == (pass == 1))
                walk(r, [&](GameObject& o) {
                    if (!o.pending_destroy() && o.name() == name) out.push_back(o.ref());
                });
    return out;
}

Component* Engine::first_component(const TypeInfo& type) const {
    Component* found = nullptr;
    for (int pass = 0; pass < 2 && !found; ++pass)
        for (ObjectRef r : roots_) {
            GameObject* g = r.get();
            if (!g || !g->in_scene_ || g->survives_ != (pass == 1)) continue;
            walk(r, [&](GameObject& o) {
                if (!found && !o.pending_destroy()) found = o.get_component(type);
            });
            if (found) break;
        }
    return found;
}

void Engine::reparented(GameObject& obj, ObjectRef old_parent) {
    ObjectRef self = obj.ref();
    if (GameObject* op = old_parent.get()) std::erase(op->children_, self);
    else std::erase(roots_, self);
    if (GameObject* np = obj.parent_.get()) np->children_.push_back(self);
    else roots_.push_back(self);
    // Moving under an active parent can make a hidden-by-parent object active.
    if (obj.in_scene_ && obj.active_in_hierarchy()) activation_changed(obj);
}

void Engine::attached(Component& c) {
    for (System* s : systems_) s->component_added(c);
    GameObject& g = *c.owner_;
    if (g.in_scene_ && g.active_in_hierarchy() && !g.pending_destroy_) {
        c.created_ = true;
        c.on_create();
        start_queue_.push_back(&c);
    }
}

void Engine::run_creation(GameObject& root) {
    // Scene order: this object's components, then its active children, depth first.
    std::vector<ObjectRef> order;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        if (!g.active_self()) return;
        order.push_back(g.ref());
        for (ObjectRef c : g.children_)
            if (GameObject* cg = c.get()) collect(*cg);
    };
    collect(root);
    for (ObjectRef r : order) {
        GameObject* g = r.get();
        if (!g || g->pending_destroy_ || !g->active_in_hierarchy()) continue;
        for (std::size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (c->created_) continue;
            c->created_ = true;
            c->on_create();
            if (!r.alive()) break;
            start_queue_.push_back(c);
            if (g->pending_destroy_) break;
        }
    }
}

void Engine::activation_changed(GameObject& obj) { run_creation(obj); }

ObjectRef Engine::instantiate(ObjectRef tmpl, Vec3 world_position, Vec3 euler_degrees) {
    GameObject* t = tmpl.get();
    if (!t) {
        warn("copy of a destroyed template ignored");
        return {};
    }
    std::vector<std::pair<ObjectRef, ObjectRef>> pairs;  // template -> copy
    std::function<ObjectRef(GameObject&, ObjectRef)> copy = [&](GameObject& src, ObjectRef parent) {
        ObjectRef dst = new_slot(src.name_);
        GameObject& d = *dst.get();
        d.in_scene_ = false;
        d.active_ = src.active_;
        d.local_pos_ = src.local_pos_;
        d.local_rot_ = src.local_rot_;
        d.local_scale_ = src.local_scale_;
        if (GameObject* p = parent.get()) {
            d.parent_ = parent;
            p->children_.push_back(dst);
        }
        pairs.emplace_back(src.ref(), dst);
        for (std::size_t i = 0; i < src.children_.size(); ++i)
            if (GameObject* c = src.children_[i].get()) copy(*c, dst);
        return dst;
    };
    ObjectRef root = copy(*t, {});
    CloneMap map{[&pairs](ObjectRef r) {
        for (auto& [from, to] : pairs)
            if (from == r) return to;
        return r;
    }};
    for (auto& [from, to] : pairs) {
        GameObject& src = *from.get();
        GameObject& dst = *to.get();
        for (const auto& c : src.components_) {
            std::unique_ptr<Component> cc = c->type_info().clone(*c);
            cc->owner_ = to;
            dst.components_.push_back(std::move(cc));
        }
    }
    for (auto& [from, to] : pairs)
        for (const auto& c : to.get()->components_)
            for (const FieldInfo& f : c->type_info().fields)
                if (!f.is_static) f.fixup(c.get(), map);
    // Place it beside the template.
    GameObject& r = *root.get();
    if (GameObject* p = t->parent_.get()) {
        r.parent_ = t->parent_;
        p->children_.push_back(root);
    } else {
        roots_.push_back(root);
    }
    r.survives_ = false;
    for (auto& [from, to] : pairs) to.get()->in_scene_ = true;
    r.set_position(world_position);
    r.set_euler_angles(euler_degrees);
    for (auto& [from, to] : pairs)
        for (const auto& c : to.get()->components_)
            for (System* s : systems_) s->component_added(*c);
    if (r.active_in_hierarchy()) run_creation(r);
    return root;
}

void Engine::destroy(ObjectRef obj) {
    GameObject* g = obj.get();
    if (!g) return;
    if (g->pending_destroy_) return;
    walk(obj, [](GameObject& o) { o.pending_destroy_ = true; });
    destroy_queue_.push_back(obj);
}

void Engine::destroy_now(GameObject& obj) {
    GameObject* one[] = {&obj};
    destroy_many(one);
}

void Engine::destroy_many(std::span<GameObject* const> roots) {
    // Whole subtrees, children after parents; every notice still sees whole objects.
    std::vector<GameObject*> dying;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        dying.push_back(&g);
        for (ObjectRef c : g.children_)
            if (GameObject* cg = c.get()) collect(*cg);
    };
    for (GameObject* r : roots) collect(*r);
    if (dying.empty()) return;
    for (auto it = dying.rbegin(); it != dying.rend(); ++it)
        for (System* s : systems_) s->object_destroyed(**it);
    for (GameObject* r : roots)
        if (GameObject* p = r->parent_.get()) std::erase(p->children_, r->ref());
    std::vector<std::unique_ptr<GameObject>> graveyard;
    graveyard.reserve(dying.size());
    for (GameObject* g : dying) {
        Slot& s = slots_[g->ref().index()];
        g->live_ = false;
        graveyard.push_back(std::move(s.obj));
        ++s.gen;
        free_slots_.push_back(g->ref().index());
        --live_count_;
    }
    // One pass over each list: whatever belonged to the dead objects goes.
    for (auto& r : routines_)
        if (r.h && !r.owner.alive()) {
            r.h.destroy();
            r.h = {};
        }
    std::erase_if(calls_, [](const Call& c) { return !c.owner.alive(); });
    std::erase_if(start_queue_, [](Component* c) { return !c->owner_.alive(); });
    std::erase_if(roots_, [](ObjectRef r) { return !r.alive(); });
    graveyard.clear();
}

void Engine::flush_destroys() {
    while (!destroy_queue_.empty()) {
        std::vector<ObjectRef> q;
        q.swap(destroy_queue_);
        std::vector<GameObject*> roots;
        for (ObjectRef r : q)
            if (GameObject* g = r.get()) {
                // A queued object inside another queued subtree goes with it.
                bool nested = false;
                for (GameObject* p = g->parent_.get(); p && !nested; p = p->parent_.get())
                    nested = p->pending_destroy_ && std::find(q.begin(), q.end(), p->ref()) != q.end();
                if (!nested) roots.push_back(g);
            }
        destroy_many(roots);
    }
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.h; });
}

// --- routines and calls ---------------------------------------------------------------

void Engine::start_routine(Component& owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return;
    ObjectRef who = owner.owner_;
    h.resume();  // the first step runs inside the starting call
    if (h.done()) {
        const bool out_of_memory = h.promise().out_of_memory;
        h.destroy();
        if (out_of_memory) throw std::bad_alloc();
        return;
    }
    if (!who.alive()) {
        h.destroy();
        return;
    }
    routines_.push_back({h, who});
}

void Engine::run_routines(bool end_of_frame) {
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Routine::Handle h = routines_[i].h;
        if (!h) continue;
        GameObject* g = routines_[i].owner.get();
        if (!g || g->pending_destroy_) {
            h.destroy();
            routines_[i].h = {};
            continue;
        }
        auto& p = h.promise();
        bool due = false;
        if (end_of_frame) {
            due = p.kind == WaitKind::EndOfFrame && p.wait_frame <= frame_;
        } else if (p.kind == WaitKind::NextFrame) {
            due = frame_ > p.wait_frame;
        } else if (p.kind == WaitKind::Seconds) {
            due = frame_ > p.wait_frame && time_ - p.wait_start >= p.wait_seconds - kTimeSlack;
        }
        if (!due) continue;
        p.kind = WaitKind::None;
        h.resume();
        // The vector may have grown while the routine ran; index again.
        if (h.done()) {
            const bool out_of_memory = h.promise().out_of_memory;
            h.destroy();
            routines_[i].h = {};
            if (out_of_memory) throw std::bad_alloc();
        }
    }
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.h; });
}

void Engine::invoke(Component& owner, std::string_view operation, double seconds) {
    const OpInfo* op = owner.type_info().op(operation);
    if (!op || op->arg != OpArgKind::None) {
        warn(owner.type_info().name + " has no operation '" + std::string(operation) + "' to call by name");
        return;
    }
    calls_.push_back({owner.owner_, &owner, op, time_ + seconds, frame_});
}

void Engine::run_calls() {
    const std::size_t n = calls_.size();
    std::size_t i = 0;
    std::size_t seen = 0;
    while (seen < n && i < calls_.size()) {
        ++seen;
        Call c = calls_[i];
        GameObject* g = c.owner.get();
        if (!g || g->pending_destroy_) {
            calls_.erase(calls_.begin() + static_cast<long>(i));
            continue;
        }
        if (time_ < c.due - kTimeSlack) {
            ++i;
            continue;
        }
        calls_.erase(calls_.begin() + static_cast<long>(i));
        c.op->call(c.comp, OpArg{});
    }
}

void Engine::run_pending_starts() {
    // Starts may create more objects (and so more starts): drain until empty.
    while (!start_queue_.empty()) {
        std::vector<Component*> q;
        q.swap(start_queue_);
        for (Component* c : q) {
            if (c->started_) continue;
            GameObject* g = c->owner_.get();
            if (!g || g->pending_destroy_) continue;
            c->started_ = true;
            c->on_start();
        }
    }
}

void Engine::start_pending(GameObject& obj) {
    ObjectRef self = obj.ref();
    // By index, and checking the object each time: a start step may add components or
    // destroy its own object.
    for (std::size_t i = 0; self.alive() && !obj.pending_destroy_ && i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        if (!c->created_ || c->started_) continue;
        c->started_ = true;
        c->on_start();
    }
}

// --- frames -------------------------------------------------------------------------

void Engine::step(float dt) {
    ++frame_;
    dt_ = dt;
    time_ += dt;

    for (System* s : systems_) s->run_phase(Phase::Physics);
    for (System* s : systems_) s->run_phase(Phase::Input);

    run_pending_starts();
    update_scratch_.clear();
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (GameObject* g = roots_[i].get(); g && g->in_scene_) collect_depth_first(*g);
    for (std::size_t i = 0; i < update_scratch_.size(); ++i) {
        GameObject* g = update_scratch_[i];
        if (!g->live_ || g->pending_destroy_ || !g->active_in_hierarchy()) continue;
        for (std::size_t k = 0; k < g->components_.size(); ++k) {
            Component* c = g->components_[k].get();
            if (c->created_ && c->started_) c->on_update();
            if (!g->live_ || g->pending_destroy_) break;
        }
    }

    run_routines(false);
    for (System* s : systems_) s->run_phase(Phase::Tweens);
    run_calls();
    for (System* s : systems_) s->run_phase(Phase::Draw);
    run_routines(true);
    flush_destroys();
    apply_pending_load();
}

// --- scenes -------------------------------------------------------------------------

void Engine::load_scene(std::string name) { pending_load_ = std::move(name); }

void Engine::apply_pending_load() {
    if (!pending_load_ || (load_gate_ && !load_gate_())) return;
    std::string name = std::move(*pending_load_);
    pending_load_.reset();
    if (auto err = do_load(name)) {
        std::string what = "scene '" + name + "' not loaded: " + *err;
        if (load_failed_) load_failed_(what);
        else warn(what);
    }
}

std::optional<std::string> Engine::load_scene_now(const std::string& name) {
    pending_load_.reset();
    auto err = do_load(name);
    if (!err) flush_destroys();
    return err;
}

void Engine::emit_scene(const std::string& name) { emit(Json{{"event", "scene"}, {"name", name}}); }

std::optional<std::string> Engine::do_load(const std::string& name) {
    return while_doing("loading the scene", name, [&] { return load_now(name); });
}

std::optional<std::string> Engine::load_scene_now(const std::string& name, std::vector<ObjectRef> built) {
    pending_load_.reset();
    while_doing("loading the scene", name, [&] { enter_scene(name, built); });
    flush_destroys();
    return std::nullopt;
}

std::optional<std::string> Engine::load_now(const std::string& name) {
    SceneLoader loader(*this);
    auto built = loader.build(name);
    if (!built) return loader.error();
    enter_scene(name, *built);
    return std::nullopt;
}

void Engine::enter_scene(const std::string& name, const std::vector<ObjectRef>& built) {
    // The old scene ends: every object not marked to survive, with its routines.
    std::vector<GameObject*> old;
    for (ObjectRef r : roots_)
        if (GameObject* g = r.get(); g && g->in_scene_ && !g->survives_) old.push_back(g);
    destroy_many(old);
    flush_destroys();

    for (ObjectRef r : built) roots_.push_back(r);
    for (ObjectRef r : built) walk(r, [](GameObject& o) { o.in_scene_ = true; });
    active_scene_ = name;
    emit_scene(name);
    for (ObjectRef r : built)
        for_each_subtree_component_added(r);

    // Creation steps of the whole scene, then its start steps.
    for (ObjectRef r : built)
        if (GameObject* g = r.get(); g && g->active_self()) run_creation(*g);
    flush_destroys();
    run_pending_starts();
}

void Engine::collect_depth_first(GameObject& g) {
    update_scratch_.push_back(&g);
    for (std::size_t i = 0; i < g.children_.size(); ++i)
        if (GameObject* c = g.children_[i].get()) collect_depth_first(*c);
}

void Engine::for_each_subtree_component_added(ObjectRef root) {
    walk(root, [this](GameObject& o) {
        for (const auto& c : o.components_)
            for (System* s : systems_) s->component_added(*c);
    });
}

}  // namespace sp
