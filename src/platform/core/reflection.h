#pragma once
// Reflection: each component class declares its fields and operations once.
//
//   class Foo : public sp::Component {
//       SP_COMPONENT(Foo)
//   public:
//       sp::ObjectRef Shape;                 // set with the scene
//       static sp::Array<sp::AudioClip> UiClips;   // class-wide
//       void NextButton();
//   };
//   // foo.cpp
//   SP_REGISTER(Foo)
//   void Foo::reflect(sp::TypeBuilder<Foo>& t) {
//       t.field("Shape", &Foo::Shape).static_field("UiClips", &Foo::UiClips)
//        .op("NextButton", &Foo::NextButton);
//   }
//
// The registration serves the scene loader (fields set with the scene), UI button
// bindings and calls by name (operations), and the script runner's get/set/call.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace sp {

using Json = nlohmann::json;

// A scene file (or a runner command) that cannot be applied. The text says what is
// wrong; the loader adds file, object and component.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a field needs while being loaded from a scene file.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual ObjectRef object(std::string_view id) = 0;  // throws LoadError when unknown
    virtual Sprite sprite(std::string_view id) = 0;     // throws LoadError when unknown
    virtual AudioClip clip(std::string_view id) = 0;    // throws LoadError when unknown
};

// How object references print (the runner prints an object's whole state).
class SaveContext {
public:
    virtual ~SaveContext() = default;
    virtual Json object_state(ObjectRef obj) = 0;
};

// Maps objects inside a copied template to their copies (others map to themselves).
struct CloneMap {
    std::function<ObjectRef(ObjectRef)> map;
};

template <class T, class = void>
struct FieldCodec;  // defined in field_codecs.h

struct OpArg {
    ObjectRef object;
    double number = 0;
    std::string text;
};

struct FieldInfo {
    std::string name;
    std::string type;
    bool is_static = false;
    std::function<void(Component*, const Json&, LoadContext&)> load;
    std::function<Json(const Component*, SaveContext&)> save;
    // Sets from a runner text (integers, floats, booleans, texts); false when the text
    // does not fit the type or the type has no text form.
    std::function<bool(Component*, std::string_view)> set_text;
    std::function<void(Component*, const CloneMap&)> fixup;  // deep-copy arrays, remap refs
    // The objects the field refers to, in order (object, component and list fields).
    std::function<std::vector<ObjectRef>(const Component*)> objects;
};

enum class OpArgKind { None, Object, Number, Text };

struct OpInfo {
    std::string name;
    OpArgKind arg = OpArgKind::None;
    std::function<void(Component*, const OpArg&)> call;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
};

// Types are made known by name before main() and described when first asked for: a
// description runs every field's setup, which a page would otherwise pay (and compile)
// for every type before its first frame.
class TypeRegistry {
public:
    using Describe = const TypeInfo& (*)();
    static TypeRegistry& get();
    void declare(std::string_view name, Describe describe);
    const TypeInfo* find(std::string_view name) const;
    std::vector<const TypeInfo*> all() const;
    TypeInfo& add(std::string name);
    // A description made whole, known from now on (others see no half-made one).
    const TypeInfo& publish(std::unique_ptr<TypeInfo> info);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
    std::map<std::string, Describe, std::less<>> undescribed_;  // declared, not yet asked for
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class V>
    TypeBuilder& field(std::string name, V T::*member) {
        using C = FieldCodec<V>;
        FieldInfo f;
        f.name = std::move(name);
        f.type = C::type_name();
        f.load = [member](Component* c, const Json& j, LoadContext& ctx) { C::load(static_cast<T*>(c)->*member, j, ctx); };
        f.save = [member](const Component* c, SaveContext& ctx) { return C::save(static_cast<const T*>(c)->*member, ctx); };
        f.set_text = [member](Component* c, std::string_view s) { return C::set_text(static_cast<T*>(c)->*member, s); };
        f.fixup = [member](Component* c, const CloneMap& m) { C::fixup(static_cast<T*>(c)->*member, m); };
        f.objects = [member](const Component* c) {
            std::vector<ObjectRef> out;
            C::collect_objects(static_cast<const T*>(c)->*member, out);
            return out;
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    template <class V>
    TypeBuilder& static_field(std::string name, V* ptr) {
        using C = FieldCodec<V>;
        FieldInfo f;
        f.name = std::move(name);
        f.type = C::type_name();
        f.is_static = true;
        f.load = [ptr](Component*, const Json& j, LoadContext& ctx) { C::load(*ptr, j, ctx); };
        f.save = [ptr](const Component*, SaveContext& ctx) { return C::save(*ptr, ctx); };
        f.set_text = [ptr](Component*, std::string_view s) { return C::set_text(*ptr, s); };
        f.fixup = [](Component*, const CloneMap&) {};
        f.objects = [ptr](const Component*) {
            std::vector<ObjectRef> out;
            C::collect_objects(*ptr, out);
            return out;
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    TypeBuilder& op(std::string name, void (T::*fn)()) {
        info_.ops.push_back({std::move(name), OpArgKind::None, [fn](Component* c, const OpArg&) { (static_cast<T*>(c)->*fn)(); }});
        return *this;
    }
    TypeBuilder& op(std::string name, void (T::*fn)(ObjectRef)) {
        info_.ops.push_back({std::move(name), OpArgKind::Object, [fn](Component* c, const OpArg& a) { (static_cast<T*>(c)->*fn)(a.object); }});
        return *this;
    }
    TypeBuilder& op(std::string name, void (T::*fn)(float)) {
        info_.ops.push_back({std::move(name), OpArgKind::Number, [fn](Component* c, const OpArg& a) { (static_cast<T*>(c)->*fn)(static_cast<float>(a.number)); }});
        return *this;
    }
    TypeBuilder& op(std::string name, void (T::*fn)(int)) {
        // A number beyond int's range would convert to nothing defined: clamp it.
        info_.ops.push_back({std::move(name), OpArgKind::Number, [fn](Component* c, const OpArg& a) {
            (static_cast<T*>(c)->*fn)(static_cast<int>(std::clamp(a.number, -2147483648.0, 2147483647.0)));
        }});
        return *this;
    }
    TypeBuilder& op(std::string name, void (T::*fn)(std::string)) {
        info_.ops.push_back({std::move(name), OpArgKind::Text, [fn](Component* c, const OpArg& a) { (static_cast<T*>(c)->*fn)(a.text); }});
        return *this;
    }

private:
    TypeInfo& info_;
};

template <class T>
const TypeInfo& type_info_of() {
    static const TypeInfo& info = [] () -> const TypeInfo& {
        auto i = std::make_unique<TypeInfo>();
        i->name = T::kTypeName;
        i->create = [] { return std::unique_ptr<Component>(new T()); };
        i->clone = [](const Component& c) { return std::unique_ptr<Component>(new T(static_cast<const T&>(c))); };
        TypeBuilder<T> b(*i);
        T::reflect(b);
        return TypeRegistry::get().publish(std::move(i));
    }();
    return info;
}

template <class T>
struct TypeRegistrar {
    TypeRegistrar() {
        TypeRegistry::get().declare(T::kTypeName, [] () -> const TypeInfo& { return type_info_of<T>(); });
    }
};

// --- GameObject / Ref templates that need the registry ---------------------------------

template <class T>
Ref<T> GameObject::get_component() const {
    const TypeInfo& t = type_info_of<T>();
    for (const auto& c : components_)
        if (&c->type_info() == &t) return Ref<T>(self_, static_cast<T*>(c.get()));
    return {};
}

template <class T>
T& GameObject::add_component() {
    return static_cast<T&>(add_component(type_info_of<T>()));
}

template <class T>
T* Ref<T>::operator->() const {
    if (T* p = get()) return p;
    warn_dead_handle((std::string(obj_.is_null() ? "an unset " : "a destroyed ") + T::kTypeName).c_str());
    static T inert_instance;  // its object is null, so everything it does is a no-op
    return &inert_instance;
}

}  // namespace sp

// Inside the class body: names the type and declares its registration.
#define SP_COMPONENT(T)                                                                \
public:                                                                                \
    static constexpr const char* kTypeName = #T;                                       \
    static void reflect(::sp::TypeBuilder<T>& t);                                      \
    const ::sp::TypeInfo& type_info() const override { return ::sp::type_info_of<T>(); } \
                                                                                       \
private:

// In the class's source file: makes the type known to scene files before main() (its
// description is made when it is first asked for).
#define SP_REGISTER(T) static const ::sp::TypeRegistrar<T> sp_registrar_##T{};

#include "platform/core/field_codecs.h"
