#pragma once
// Component: the base of every engine and game behaviour attached to a scene object.
//
// Steps, in the order the engine calls them:
//   on_create  — when the object first becomes active (at scene load, inside the call
//                that shows a hidden object, inside the call that copies a template);
//   on_start   — once, after every creation step of the scene load, or before the
//                component's first every-frame step or first notice, whichever is first;
//   on_update  — every frame while the object is active in the hierarchy;
//   on_touch_down / on_drag / on_release — pointer notices on the object's collider;
//   on_cancel  — instead of on_release when the touch was taken away (a call, a system
//                gesture, the window losing focus): undo the drag, count nothing;
//   on_contact — another 2D collider begins to overlap this object's collider.
#include <string>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace sp {

struct TypeInfo;

class Component {
public:
    Component() = default;
    // Copies carry the fields, never the attachment (used when copying templates).
    Component(const Component&) : owner_(), created_(false), started_(false) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual const TypeInfo& type_info() const = 0;

    virtual void on_create() {}
    virtual void on_start() {}
    virtual void on_update() {}
    virtual void on_touch_down() {}
    virtual void on_drag() {}
    virtual void on_release() {}
    virtual void on_cancel() {}
    virtual void on_contact(ObjectRef /*other*/) {}

    ObjectRef gameObject() const { return owner_; }
    // The owning object (an inert one once it is destroyed).
    GameObject& object() const { return *owner_; }
    template <class T> Ref<T> get_component() const { return owner_->get_component<T>(); }

    // Starts a timed routine owned by this component's object; its first step runs now.
    void start_routine(Routine r);
    // Calls a registered operation of this component by name after t s, from the frame
    // loop; never inside this call, also for t = 0. Unknown names write one warning.
    void invoke(std::string_view operation, double seconds);

    bool created() const { return created_; }
    bool started() const { return started_; }

private:
    friend class Engine;
    friend class GameObject;
    friend class SceneLoader;
    ObjectRef owner_;
    bool created_ = false;
    bool started_ = false;
};

}  // namespace sp
