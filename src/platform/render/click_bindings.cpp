// Button.on_click: checked against the registry when the scene loads, so a typo in a
// scene file is a load error, not a silent dead button.
#include "platform/render/ui.h"

namespace sp {

namespace {

// Each phrase completes the "takes ..., found ..." message that load_one throws. The "?" is
// reached only for a value matching no case.
const char* kind_text(OpArgKind k) {
    switch (k) {
        case OpArgKind::None: return "no argument";
        case OpArgKind::Object: return "an object (\"$button\" or {\"object\": id})";
        case OpArgKind::Number: return "a number";
        case OpArgKind::Text: return "a text";
    }
    return "?";
}

// Tells a missing key from one of the wrong kind, so the message names the real mistake. A JSON
// null is present but not a text, and gets the second message.
std::string required_text(const Json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end()) throw LoadError(std::string("missing \"") + key + "\"");
    if (!it->is_string()) throw LoadError(std::string("\"") + key + "\": expected a text, found " + detail::json_kind(*it));
    return it->get<std::string>();
}

// Checks run from the outside in, because each lookup needs the one before it: the component type
// by name, then that component on the object, then the operation on the type. Errors carry no
// position in the list; the codec's load adds it.
ClickBinding load_one(const Json& entry, LoadContext& ctx) {
    if (!entry.is_object()) detail::expected("a binding {\"object\", \"component\", \"operation\"}", entry);
    // A misspelt "argument" must fail here: the key is optional, so otherwise it would simply be
    // taken as absent.
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (it.key() != "object" && it.key() != "component" && it.key() != "operation" && it.key() != "argument")
            throw LoadError("unknown key \"" + it.key() + "\"");

    ClickBinding b;
    std::string id = required_text(entry, "object");
    b.component = required_text(entry, "component");
    b.operation = required_text(entry, "operation");
    b.object = ctx.object(id);

    const TypeInfo* type = TypeRegistry::get().find(b.component);
    if (!type) throw LoadError("unknown component type '" + b.component + "'");
    if (!b.object->get_component(*type)) throw LoadError("object '" + id + "' has no " + b.component);
    const OpInfo* op = type->op(b.operation);
    if (!op) throw LoadError(b.component + " has no operation '" + b.operation + "'");

    auto arg = entry.find("argument");
    // An explicit null counts as no argument: it suits an operation that takes none and is refused
    // by the other kinds.
    bool has_arg = arg != entry.end() && !arg->is_null();
    if (has_arg) b.argument = *arg;
    bool fits = false;
    switch (op->arg) {
        case OpArgKind::None: fits = !has_arg; break;
        case OpArgKind::Number: fits = has_arg && detail::fits_float(*arg); break;
        // "$button" is reserved for the pressed button's object, so a text operation cannot be
        // given that exact text.
        case OpArgKind::Text: fits = has_arg && arg->is_string() && arg->get<std::string>() != "$button"; break;
        case OpArgKind::Object:
            if (has_arg && arg->is_string()) {
                // argument_object stays null for "$button", since the binding names no fixed
                // object.
                fits = arg->get<std::string>() == "$button";
            } else if (has_arg && arg->is_object()) {
                auto o = arg->find("object");
                // The size test refuses extra keys beside "object". The iterator is compared with
                // end() before it is read.
                fits = arg->size() == 1 && o != arg->end() && o->is_string();
                if (fits) b.argument_object = ctx.object(o->get<std::string>());
            }
            break;
    }
    // A number operation without an argument ends in "takes a number, found none".
    if (!fits)
        throw LoadError(b.component + "." + b.operation + " takes " + kind_text(op->arg) + ", found " +
                        (has_arg ? detail::json_kind(*arg) + " " + arg->dump() : std::string("none")));
    return b;
}

}  // namespace

void FieldCodec<std::vector<ClickBinding>>::load(std::vector<ClickBinding>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) detail::expected("a list of bindings", j);
    // Filled apart from v, so a failing entry leaves the old bindings as they were.
    std::vector<ClickBinding> out;
    for (std::size_t i = 0; i < j.size(); ++i) {
        try {
            out.push_back(load_one(j[i], ctx));
        } catch (const LoadError& e) {
            // Positions count from 0: a fault in the third entry reads "binding 2: ...".
            throw LoadError("binding " + std::to_string(i) + ": " + e.what());
        }
    }
    v = std::move(out);
}

Json FieldCodec<std::vector<ClickBinding>>::save(const std::vector<ClickBinding>& v, SaveContext&) {
    Json out = Json::array();
    for (const ClickBinding& b : v) {
        // The object is checked for being alive before its name is read; a dead one is written as
        // null.
        Json e = {{"object", b.object.alive() ? Json(b.object->name()) : Json()},
                  {"component", b.component},
                  {"operation", b.operation}};
        if (!b.argument.is_null()) e["argument"] = b.argument;
        out.push_back(std::move(e));
    }
    return out;
}

// After a copy, both references go through the clone map. The component and operation are plain
// names and need no mapping.
void FieldCodec<std::vector<ClickBinding>>::fixup(std::vector<ClickBinding>& v, const CloneMap& m) {
    for (ClickBinding& b : v) {
        b.object = m.map(b.object);
        if (!b.argument_object.is_null()) b.argument_object = m.map(b.argument_object);
    }
}

// Reports the same two references that fixup remaps, so a new reference field in ClickBinding
// belongs in both.
void FieldCodec<std::vector<ClickBinding>>::collect_objects(const std::vector<ClickBinding>& v,
                                                           std::vector<ObjectRef>& out) {
    for (const ClickBinding& b : v) {
        out.push_back(b.object);
        if (!b.argument_object.is_null()) out.push_back(b.argument_object);
    }
}

}  // namespace sp
