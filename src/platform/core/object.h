#pragma once
// Scene objects and the handles that point at them.
//
// ObjectRef is a generational handle: once its object is destroyed it resolves to
// nothing. Calling through a dead handle (ref->set_active(...)) does nothing and writes
// one warning, so no stale reference can crash the game.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace sp {

class Component;
class GameObject;
struct TypeInfo;

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::uint32_t index, std::uint32_t generation) : index_(index), gen_(generation) {}

    // The object, or nullptr once it is destroyed (or for an unset handle).
    GameObject* get() const;
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    bool is_null() const { return index_ == 0; }

    // Never null: a dead handle yields an inert object whose operations do nothing.
    GameObject* operator->() const;
    GameObject& operator*() const { return *operator->(); }

    friend bool operator==(ObjectRef, ObjectRef) = default;
    std::uint32_t index() const { return index_; }
    std::uint32_t generation() const { return gen_; }

private:
    std::uint32_t index_ = 0;  // 0 is never a live slot
    std::uint32_t gen_ = 0;
};

// Handle to a component. Valid exactly as long as its object lives (components are
// never removed on their own).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(ObjectRef obj, T* c) : obj_(obj), c_(c) {}

    T* get() const { return obj_.alive() ? c_ : nullptr; }
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    ObjectRef object() const { return obj_; }
    // Never null: a dead handle yields an inert instance of T (one warning each call).
    T* operator->() const;
    friend bool operator==(const Ref& a, const Ref& b) { return a.obj_ == b.obj_ && a.c_ == b.c_; }

private:
    ObjectRef obj_;
    T* c_ = nullptr;
};

void warn_dead_handle(const char* what);

class GameObject {
public:
    GameObject(std::string name, ObjectRef self);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Inert stand-in returned by dead handles; every operation on it does nothing.
    static GameObject& inert();
    bool live() const { return live_; }

    ObjectRef ref() const { return self_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name);

    // Show / hide. Showing an object for the first time runs the creation step of its
    // components (and of active children) within this call.
    void set_active(bool active);
    bool active_self() const { return active_; }
    bool active_in_hierarchy() const;

    ObjectRef parent() const { return parent_; }
    // keep_world: keep the world placement (position, rotation, scale) as it is.
    void set_parent(ObjectRef parent, bool keep_world = true);
    int child_count() const { return static_cast<int>(children_.size()); }
    ObjectRef child(int i) const;
    ObjectRef find_child(std::string_view name) const;
    const std::vector<ObjectRef>& children() const { return children_; }

    // Transform. World values are derived from the parent chain (2D: rotation about z
    // composes, scale multiplies).
    Vec3 local_position() const { return local_pos_; }
    void set_local_position(Vec3 p);
    Vec3 position() const;
    void set_position(Vec3 world);
    Vec3 local_euler_angles() const;  // each in [0, 360)
    Vec3 local_rotation_raw() const { return local_rot_; }
    void set_local_euler_angles(Vec3 deg);
    Vec3 euler_angles() const;        // world, each in [0, 360)
    void set_euler_angles(Vec3 world_deg);
    float world_angle_z() const;      // unwrapped world angle about z, degrees
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(Vec3 s);
    Vec3 lossy_scale() const;
    // Moves along the object's own axes (its world rotation), unscaled.
    void translate(Vec3 delta);
    // World point of a point given in this object's local space, and back.
    Vec3 local_to_world(Vec3 p) const;
    Vec3 world_to_local(Vec3 p) const;
    // As above; an axis the object's scale folds to zero keeps keep's value.
    Vec3 world_to_local(Vec3 p, Vec3 keep) const;

    // Components.
    template <class T> Ref<T> get_component() const;
    Component* get_component(std::string_view type_name) const;
    Component* get_component(const TypeInfo& type) const;
    template <class T> T& add_component();
    Component& add_component(const TypeInfo& type);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    void dont_destroy_on_load();
    bool survives_loads() const { return survives_; }
    bool pending_destroy() const { return pending_destroy_; }

    // For the scene loader: set without creation steps; attach without notices; keep
    // out of the world until the scene is complete.
    void set_active_raw(bool a) { active_ = a; }
    void adopt_component(std::unique_ptr<Component> c);
    void mark_staged() { in_scene_ = false; }

private:
    friend class Engine;
    friend class SceneLoader;
    void attach_component(std::unique_ptr<Component> c);

    std::string name_;
    ObjectRef self_;
    ObjectRef parent_;
    std::vector<ObjectRef> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 local_pos_{};
    Vec3 local_rot_{};  // Euler degrees as set (unwrapped)
    Vec3 local_scale_{1, 1, 1};
    bool active_ = true;
    bool live_ = false;
    bool survives_ = false;
    bool pending_destroy_ = false;
    bool in_scene_ = true;  // false while being built by the loader
};

}  // namespace sp
