#pragma once
// How each field type reads from a scene file, prints for the runner, takes a runner
// text, and is fixed up when a template is copied. Included by reflection.h.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace sp {

namespace detail {
inline std::string json_kind(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "a number";
    }
}
[[noreturn]] inline void expected(const char* what, const Json& j) {
    throw LoadError(std::string("expected ") + what + ", found " + json_kind(j));
}
// A JSON number as a float; one beyond the float range is an error, not a conversion
// whose result is undefined.
inline bool fits_float(const Json& j) {
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}
inline float number(const Json& j, const char* what) {
    if (!j.is_number()) expected(what, j);
    if (!fits_float(j)) throw LoadError("the number " + j.dump() + " is out of range");
    return static_cast<float>(j.get<double>());
}
}  // namespace detail

template <class T>
struct TrivialCodecBase {
    static bool set_text(T&, std::string_view) { return false; }
    static void fixup(T&, const CloneMap&) {}
    static void collect_objects(const T&, std::vector<ObjectRef>&) {}
};

template <>
struct FieldCodec<int> : TrivialCodecBase<int> {
    static const char* type_name() { return "int"; }
    static void load(int& v, const Json& j, LoadContext&) {
        if (!j.is_number_integer()) detail::expected("an integer", j);
        const bool fits = j.is_number_unsigned()
                              ? j.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                              : j.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                    j.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits) throw LoadError("the integer " + j.dump() + " is out of range");
        v = static_cast<int>(j.get<std::int64_t>());
    }
    static Json save(int v, SaveContext&) { return v; }
    static bool set_text(int& v, std::string_view s) {
        int out = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || p != s.data() + s.size()) return false;
        v = out;
        return true;
    }
};

template <>
struct FieldCodec<float> : TrivialCodecBase<float> {
    static const char* type_name() { return "float"; }
    static void load(float& v, const Json& j, LoadContext&) { v = detail::number(j, "a number"); }
    static Json save(float v, SaveContext&) { return v; }
    static bool set_text(float& v, std::string_view s) {
        try {
            std::size_t used = 0;
            float out = std::stof(std::string(s), &used);
            if (used != s.size() || !std::isfinite(out)) return false;
            v = out;
            return true;
        } catch (...) { return false; }
    }
};

template <>
struct FieldCodec<bool> : TrivialCodecBase<bool> {
    static const char* type_name() { return "bool"; }
    static void load(bool& v, const Json& j, LoadContext&) {
        if (!j.is_boolean()) detail::expected("true or false", j);
        v = j.get<bool>();
    }
    static Json save(bool v, SaveContext&) { return v; }
    static bool set_text(bool& v, std::string_view s) {
        if (s == "true" || s == "1") { v = true; return true; }
        if (s == "false" || s == "0") { v = false; return true; }
        return false;
    }
};

template <>
struct FieldCodec<std::string> : TrivialCodecBase<std::string> {
    static const char* type_name() { return "text"; }
    static void load(std::string& v, const Json& j, LoadContext&) {
        if (!j.is_string()) detail::expected("a text", j);
        v = j.get<std::string>();
    }
    static Json save(const std::string& v, SaveContext&) { return v; }
    static bool set_text(std::string& v, std::string_view s) { v = std::string(s); return true; }
};

template <>
struct FieldCodec<Vec2> : TrivialCodecBase<Vec2> {
    static const char* type_name() { return "vec2"; }
    static void load(Vec2& v, const Json& j, LoadContext&) {
        if (!j.is_array() || j.size() != 2) detail::expected("a list of 2 numbers", j);
        v = {detail::number(j[0], "a number"), detail::number(j[1], "a number")};
    }
    static Json save(Vec2 v, SaveContext&) { return Json::array({v.x, v.y}); }
};

template <>
struct FieldCodec<Vec3> : TrivialCodecBase<Vec3> {
    static const char* type_name() { return "vec3"; }
    static void load(Vec3& v, const Json& j, LoadContext&) {
        if (!j.is_array() || (j.size() != 2 && j.size() != 3)) detail::expected("a list of 3 numbers", j);
        v = {detail::number(j[0], "a number"), detail::number(j[1], "a number"),
             j.size() == 3 ? detail::number(j[2], "a number") : 0.0f};
    }
    static Json save(Vec3 v, SaveContext&) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldCodec<Color> : TrivialCodecBase<Color> {
    static const char* type_name() { return "color"; }
    static void load(Color& v, const Json& j, LoadContext&) {
        if (!j.is_array() || (j.size() != 3 && j.size() != 4)) detail::expected("a colour [r, g, b, a]", j);
        v = {detail::number(j[0], "a number"), detail::number(j[1], "a number"), detail::number(j[2], "a number"),
             j.size() == 4 ? detail::number(j[3], "a number") : 1.0f};
    }
    static Json save(Color v, SaveContext&) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <>
struct FieldCodec<ObjectRef> {
    static const char* type_name() { return "object"; }
    static void load(ObjectRef& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) { v = {}; return; }
        if (!j.is_string()) detail::expected("an object id", j);
        v = ctx.object(j.get<std::string>());
    }
    static Json save(ObjectRef v, SaveContext& ctx) { return v.alive() ? ctx.object_state(v) : Json(); }
    static bool set_text(ObjectRef&, std::string_view) { return false; }
    static void fixup(ObjectRef& v, const CloneMap& m) { v = m.map(v); }
    static void collect_objects(ObjectRef v, std::vector<ObjectRef>& out) { out.push_back(v); }
};

template <class T>
struct FieldCodec<Ref<T>> {
    static const char* type_name() { return T::kTypeName; }
    static void load(Ref<T>& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) { v = {}; return; }
        if (!j.is_string()) detail::expected("an object id", j);
        ObjectRef o = ctx.object(j.get<std::string>());
        v = o->template get_component<T>();
        if (!v) throw LoadError("object '" + j.get<std::string>() + "' has no " + T::kTypeName);
    }
    static Json save(const Ref<T>& v, SaveContext& ctx) { return v ? ctx.object_state(v.object()) : Json(); }
    static bool set_text(Ref<T>&, std::string_view) { return false; }
    static void fixup(Ref<T>& v, const CloneMap& m) {
        ObjectRef o = m.map(v.object());
        if (o != v.object()) v = o.alive() ? o->template get_component<T>() : Ref<T>{};
    }
    static void collect_objects(const Ref<T>& v, std::vector<ObjectRef>& out) { out.push_back(v.object()); }
};

template <>
struct FieldCodec<Sprite> : TrivialCodecBase<Sprite> {
    static const char* type_name() { return "sprite"; }
    static void load(Sprite& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) { v = {}; return; }
        if (!j.is_string()) detail::expected("a sprite id", j);
        v = ctx.sprite(j.get<std::string>());
    }
    static Json save(Sprite v, SaveContext&) { return v ? Json(v.name()) : Json(); }
};

template <>
struct FieldCodec<AudioClip> : TrivialCodecBase<AudioClip> {
    static const char* type_name() { return "clip"; }
    static void load(AudioClip& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) { v = {}; return; }
        if (!j.is_string()) detail::expected("a clip id", j);
        v = ctx.clip(j.get<std::string>());
    }
    static Json save(AudioClip v, SaveContext&) { return v ? Json(v.name()) : Json(); }
};

template <class T>
struct FieldCodec<Array<T>> {
    static const char* type_name() { return "list"; }
    static void load(Array<T>& v, const Json& j, LoadContext& ctx) {
        if (!j.is_array()) detail::expected("a list", j);
        Array<T> out;
        out.storage();  // a set list is never null, even when empty
        for (std::size_t i = 0; i < j.size(); ++i) {
            T item{};
            try {
                FieldCodec<T>::load(item, j[i], ctx);
            } catch (const LoadError& e) {
                throw LoadError("entry " + std::to_string(i) + ": " + e.what());
            }
            out.push_back(std::move(item));
        }
        v = std::move(out);
    }
    static Json save(const Array<T>& v, SaveContext& ctx) {
        Json out = Json::array();
        for (const T& item : v) out.push_back(FieldCodec<T>::save(item, ctx));
        return out;
    }
    static bool set_text(Array<T>&, std::string_view) { return false; }
    static void fixup(Array<T>& v, const CloneMap& m) {
        if (v.is_null()) return;
        v = v.copy();
        for (T& item : v) FieldCodec<T>::fixup(item, m);
    }
    static void collect_objects(const Array<T>& v, std::vector<ObjectRef>& out) {
        for (const T& item : v) FieldCodec<T>::collect_objects(item, out);
    }
};

}  // namespace sp
