#include "platform/inspect/object_query.h"

#include <vector>

#include "platform/core/reflection.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/camera.h"
#include "platform/render/ui.h"

namespace sp {
namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

ObjectRef find_by_query(const Engine& engine, const std::string& query, std::string* error) {
    auto fail = [&](const std::string& e) {
        if (error) *error = e;
        return ObjectRef{};
    };
    std::vector<std::string> parts = split(query, '/');
    const std::string& base = parts[0];
    ObjectRef cur;
    auto dot = base.find('.');
    const TypeInfo* type = dot == std::string::npos ? nullptr : TypeRegistry::get().find(base.substr(0, dot));
    if (type) {
        std::string field = base.substr(dot + 1);
        std::size_t index = 0;
        bool indexed = false;
        if (auto lb = field.find('['); lb != std::string::npos) {
            if (field.back() != ']') return fail("bad index in '" + base + "'");
            std::string num = field.substr(lb + 1, field.size() - lb - 2);
            try {
                std::size_t used = 0;
                long long v = std::stoll(num, &used);
                if (used != num.size() || v < 0) return fail("bad index in '" + base + "'");
                index = static_cast<std::size_t>(v);
            } catch (...) {
                return fail("bad index in '" + base + "'");
            }
            indexed = true;
            field = field.substr(0, lb);
        }
        const FieldInfo* f = type->field(field);
        if (!f) return fail(type->name + " has no field '" + field + "'");
        const Component* comp = nullptr;
        if (!f->is_static) {
            comp = engine.first_component(*type);
            if (!comp) return fail("no " + type->name + " in the scene");
        }
        std::vector<ObjectRef> objs = f->objects(comp);
        if (objs.empty() && !indexed) return fail(type->name + "." + field + " holds no object");
        if (index >= objs.size())
            return fail(type->name + "." + field + "[" + std::to_string(index) + "] is out of range (" +
                        std::to_string(objs.size()) + " entries)");
        cur = objs[index];
        if (!cur.alive()) return fail(base + " refers to no live object");
    } else {
        cur = engine.find(base);
        if (cur.is_null()) return fail("no object named '" + base + "'");
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        GameObject* g = cur.get();
        if (!g) return fail("'" + query + "' refers to no live object");
        if (!p.empty() && p[0] == '#') {
            int n = -1;
            try {
                n = std::stoi(p.substr(1));
            } catch (...) {
            }
            ObjectRef c = g->child(n);
            if (c.is_null()) return fail("'" + g->name() + "' has no child " + p);
            cur = c;
        } else {
            ObjectRef c = g->find_child(p);
            if (c.is_null()) return fail("'" + g->name() + "' has no child named '" + p + "'");
            cur = c;
        }
    }
    return cur;
}


std::optional<Vec2> screen_point_of(ObjectRef obj) {
    GameObject* g = obj.get();
    if (!g) return std::nullopt;
    if (Canvas* c = Canvas::of(*g)) return c->canvas_to_screen(g->position());
    Camera* cam = Camera::main();
    if (!cam) return std::nullopt;
    Vec3 p = g->position();
    if (auto col = g->get_component<BoxCollider2D>()) {
        Vec2 c = col->world_center();
        p = {c.x, c.y, p.z};
    }
    Vec3 s = cam->world_to_screen(p);
    return Vec2{s.x, s.y};
}

}  // namespace sp
