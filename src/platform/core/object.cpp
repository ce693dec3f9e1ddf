#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/reflection.h"

namespace sp {

GameObject* ObjectRef::get() const {
    if (index_ == 0 || !Engine::exists()) return nullptr;
    return Engine::get().resolve(*this);
}

GameObject* ObjectRef::operator->() const {
    if (GameObject* o = get()) return o;
    warn_dead_handle(index_ == 0 ? "an unset object" : "a destroyed object");
    return &GameObject::inert();
}

void warn_dead_handle(const char* what) {
    if (Engine::exists()) Engine::get().warn(std::string("operation on ") + what + " ignored");
}

GameObject::GameObject(std::string name, ObjectRef self) : name_(std::move(name)), self_(self) {}
GameObject::~GameObject() = default;

GameObject& GameObject::inert() {
    static GameObject inert_object("", ObjectRef{});
    return inert_object;
}

void GameObject::set_name(std::string name) {
    if (!live_) return;
    name_ = std::move(name);
}

bool GameObject::active_in_hierarchy() const {
    if (!live_ || !active_) return false;
    const GameObject* p = parent_.get();
    return p ? p->active_in_hierarchy() : true;
}

void GameObject::set_active(bool active) {
    if (!live_ || active == active_) return;
    bool was = active_in_hierarchy();
    active_ = active;
    if (!was && active_in_hierarchy() && in_scene_) Engine::get().activation_changed(*this);
}

ObjectRef GameObject::child(int i) const {
    if (i < 0 || i >= child_count()) return {};
    return children_[static_cast<std::size_t>(i)];
}

ObjectRef GameObject::find_child(std::string_view name) const {
    for (ObjectRef c : children_)
        if (GameObject* g = c.get(); g && g->name() == name) return c;
    return {};
}

void GameObject::set_parent(ObjectRef parent, bool keep_world) {
    if (!live_) return;
    GameObject* np = parent.get();
    // Refuse cycles: the new parent may not be this object or one of its descendants.
    for (GameObject* p = np; p; p = p->parent_.get())
        if (p == this) return;
    Vec3 wpos = position();
    float wrot = world_angle_z();
    Vec3 wrot_xyz = euler_angles();
    Vec3 wscale = lossy_scale();
    ObjectRef old = parent_;
    parent_ = np ? parent : ObjectRef{};
    if (keep_world) {
        if (np) {
            local_pos_ = np->world_to_local(wpos);
            Vec3 prot = np->euler_angles();
            local_rot_ = {wrot_xyz.x - prot.x, wrot_xyz.y - prot.y, wrot - np->world_angle_z()};
            Vec3 ps = np->lossy_scale();
            auto div = [](float a, float b, float keep) { return b != 0 ? a / b : keep; };
            local_scale_ = {div(wscale.x, ps.x, local_scale_.x), div(wscale.y, ps.y, local_scale_.y),
                            div(wscale.z, ps.z, local_scale_.z)};
        } else {
            local_pos_ = wpos;
            local_rot_ = {wrot_xyz.x, wrot_xyz.y, wrot};
            local_scale_ = wscale;
        }
    }
    Engine::get().reparented(*this, old);
}

void GameObject::set_local_position(Vec3 p) {
    if (!live_) return;
    local_pos_ = p;
}

Vec3 GameObject::position() const {
    const GameObject* p = parent_.get();
    return p ? p->local_to_world(local_pos_) : local_pos_;
}

void GameObject::set_position(Vec3 world) {
    if (!live_) return;
    const GameObject* p = parent_.get();
    local_pos_ = p ? p->world_to_local(world, local_pos_) : world;
}

Vec3 GameObject::local_euler_angles() const {
    return {wrap_degrees(local_rot_.x), wrap_degrees(local_rot_.y), wrap_degrees(local_rot_.z)};
}

void GameObject::set_local_euler_angles(Vec3 deg) {
    if (!live_) return;
    local_rot_ = deg;
}

float GameObject::world_angle_z() const {
    const GameObject* p = parent_.get();
    return local_rot_.z + (p ? p->world_angle_z() : 0.0f);
}

Vec3 GameObject::euler_angles() const {
    Vec3 r = local_rot_;
    for (const GameObject* p = parent_.get(); p; p = p->parent_.get()) r = r + p->local_rot_;
    return {wrap_degrees(r.x), wrap_degrees(r.y), wrap_degrees(r.z)};
}

void GameObject::set_euler_angles(Vec3 world_deg) {
    if (!live_) return;
    Vec3 pr{};
    for (const GameObject* p = parent_.get(); p; p = p->parent_.get()) pr = pr + p->local_rot_;
    local_rot_ = world_deg - pr;
}

void GameObject::set_local_scale(Vec3 s) {
    if (!live_) return;
    local_scale_ = s;
}

Vec3 GameObject::lossy_scale() const {
    const GameObject* p = parent_.get();
    return p ? scale(p->lossy_scale(), local_scale_) : local_scale_;
}

void GameObject::translate(Vec3 delta) {
    if (!live_) return;
    Vec2 d = rotate_deg(delta.xy(), world_angle_z());
    set_position(position() + Vec3{d.x, d.y, delta.z});
}

Vec3 GameObject::local_to_world(Vec3 p) const {
    Vec3 s = scale(lossy_scale(), p);
    Vec2 r = rotate_deg(s.xy(), world_angle_z());
    Vec3 origin = position();
    return {origin.x + r.x, origin.y + r.y, origin.z + s.z};
}

Vec3 GameObject::world_to_local(Vec3 p) const { return world_to_local(p, {}); }

Vec3 GameObject::world_to_local(Vec3 p, Vec3 keep) const {
    Vec3 d = p - position();
    Vec2 r = rotate_deg(d.xy(), -world_angle_z());
    Vec3 s = lossy_scale();
    // A zero scale folds an axis: keep what the caller had there.
    return {s.x != 0 ? r.x / s.x : keep.x, s.y != 0 ? r.y / s.y : keep.y, s.z != 0 ? d.z / s.z : keep.z};
}

Component* GameObject::get_component(std::string_view type_name) const {
    for (const auto& c : components_)
        if (c->type_info().name == type_name) return c.get();
    return nullptr;
}

Component* GameObject::get_component(const TypeInfo& type) const {
    for (const auto& c : components_)
        if (&c->type_info() == &type) return c.get();
    return nullptr;
}

Component& GameObject::add_component(const TypeInfo& type) {
    std::unique_ptr<Component> c = type.create();
    Component& ref = *c;
    if (!live_) {
        // Adding to a dead object: keep the component alive but unattached.
        static std::vector<std::unique_ptr<Component>> orphans;
        orphans.push_back(std::move(c));
        return ref;
    }
    attach_component(std::move(c));
    return ref;
}

void GameObject::attach_component(std::unique_ptr<Component> c) {
    c->owner_ = self_;
    Component& ref = *c;
    components_.push_back(std::move(c));
    Engine::get().attached(ref);
}

void GameObject::adopt_component(std::unique_ptr<Component> c) {
    c->owner_ = self_;
    components_.push_back(std::move(c));
}

void GameObject::dont_destroy_on_load() {
    if (!live_) return;
    if (parent_.alive()) set_parent({}, true);
    survives_ = true;
}

}  // namespace sp
