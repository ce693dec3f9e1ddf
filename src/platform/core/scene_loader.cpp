#include "platform/core/scene_loader.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>

#include "platform/core/file_read.h"
#include "platform/core/json_text.h"
#include "platform/core/message_text.h"
#include "platform/core/reflection.h"

namespace sp {

namespace {

// Far beyond any real scene (a few levels deep, a few hundred objects, some KB), and
// far below what would exhaust the stack or memory.
constexpr std::size_t kMaxSceneBytes = 4u << 20;
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxObjects = 2000;

struct PendingComponent {
    Component* component;
    const Json* entry;
    std::string where;  // "object 'A/B', component 'T'"
};

class Builder : public LoadContext {
public:
    Builder(Engine& e, std::string file) : engine_(e), file_(std::move(file)) {}

    ObjectRef object(std::string_view id) override {
        std::string key(id);
        if (auto it = explicit_ids_.find(key); it != explicit_ids_.end()) return it->second;
        auto it = names_.find(key);
        if (it == names_.end()) throw LoadError("no object with id '" + key + "'");
        if (it->second.size() > 1)
            throw LoadError("id '" + key + "' names " + std::to_string(it->second.size()) +
                            " objects; give them distinct \"id\"s");
        return it->second.front();
    }
    Sprite sprite(std::string_view id) override {
        std::string why;
        Sprite s = engine_.assets().sprite(id, &why);
        if (!why.empty()) throw LoadError(printable(why));  // an id may hold a NUL: what() would stop there
        if (!s) throw LoadError("no sprite with id '" + std::string(id) + "' in the asset manifest");
        return s;
    }
    AudioClip clip(std::string_view id) override {
        std::string why;
        AudioClip c = engine_.assets().clip(id, &why);
        if (!why.empty()) throw LoadError(printable(why));
        if (!c) throw LoadError("no clip with id '" + std::string(id) + "' in the asset manifest");
        return c;
    }

    [[noreturn]] void fail(const std::string& where, const std::string& what) {
        throw LoadError(file_ + ": " + where + (where.empty() ? "" : ": ") + what);
    }

    static bool is_vec(const Json& j) {
        if (!j.is_array() || (j.size() != 2 && j.size() != 3)) return false;
        for (const auto& v : j)
            if (!detail::fits_float(v)) return false;
        return true;
    }
    static Vec3 vec(const Json& j, float z_default) {
        return {detail::number(j[0], "a number"), detail::number(j[1], "a number"),
                j.size() == 3 ? detail::number(j[2], "a number") : z_default};
    }

    ObjectRef build_object(const Json& entry, ObjectRef parent, const std::string& parent_path, std::size_t index,
                           std::size_t depth = 1) {
        std::string where = "object #" + std::to_string(index) + (parent_path.empty() ? "" : " under '" + parent_path + "'");
        if (depth > kMaxDepth) fail(where, "objects are nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (++object_count_ > kMaxObjects) fail(where, "more than " + std::to_string(kMaxObjects) + " objects");
        if (!entry.is_object()) fail(where, "expected an object entry");
        if (!entry.contains("name") || !entry["name"].is_string()) fail(where, "needs a \"name\" text");
        const std::string name = entry["name"].get<std::string>();
        const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
        where = "object '" + path + "'";
        static const char* kKeys[] = {"name", "id", "active", "position", "rotation", "scale", "once", "components", "children"};
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            bool known = false;
            for (const char* k : kKeys) known = known || it.key() == k;
            if (!known) fail(where, "unknown key \"" + it.key() + "\"");
        }
        auto check_bool = [&](const char* key) {
            if (entry.contains(key) && !entry[key].is_boolean()) fail(where, std::string("\"") + key + "\" must be true or false");
        };
        check_bool("active");
        check_bool("once");
        std::string id = name;
        bool explicit_id = false;
        if (entry.contains("id")) {
            if (!entry["id"].is_string() || entry["id"].get<std::string>().empty()) fail(where, "\"id\" must be a non-empty text");
            id = entry["id"].get<std::string>();
            explicit_id = true;
        }
        for (const char* key : {"position", "scale"})
            if (entry.contains(key) && !is_vec(entry[key]))
                fail(where, std::string("\"") + key + "\" must be [x, y, z] (numbers within the float range)");
        if (entry.contains("rotation") && !is_vec(entry["rotation"]) && !detail::fits_float(entry["rotation"]))
            fail(where, "\"rotation\" must be [x, y, z] degrees or an angle about z (within the float range)");

        // Made only when nothing that survived loads already bears the name. Otherwise
        // the id names the survivor, and the entry is still built, to be checked as
        // strictly as on its first load, then dropped.
        ObjectRef survivor;
        if (entry.value("once", false))
            for (ObjectRef r : engine_.roots())
                if (GameObject* g = r.get(); g && g->survives_loads() && g->name() == name && !g->pending_destroy()) {
                    survivor = r;
                    break;
                }

        ObjectRef ref = engine_.create_object(name, parent);
        created_.push_back(ref);
        GameObject& g = *ref.get();
        g.mark_staged();
        if (survivor.alive()) {
            if (!parent.alive()) engine_.take_root(ref);
            checked_copies_.push_back(ref);
            register_id(id, explicit_id, survivor, where);
        } else {
            detach_new_root(ref, parent);
            register_id(id, explicit_id, ref, where);
        }
        g.set_active_raw(entry.value("active", true));
        if (entry.contains("position")) g.set_local_position(vec(entry["position"], 0));
        if (entry.contains("rotation")) {
            const Json& r = entry["rotation"];
            g.set_local_euler_angles(r.is_number() ? Vec3{0, 0, detail::number(r, "a number")} : vec(r, 0));
        }
        if (entry.contains("scale")) g.set_local_scale(vec(entry["scale"], 1));

        if (entry.contains("components")) {
            const Json& comps = entry["components"];
            if (!comps.is_array()) fail(where, "\"components\" must be a list");
            for (std::size_t i = 0; i < comps.size(); ++i) {
                const Json& c = comps[i];
                std::string cwhere = where + ", component #" + std::to_string(i);
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    fail(cwhere, "needs a \"type\" text");
                const std::string type = c["type"].get<std::string>();
                const TypeInfo* info = TypeRegistry::get().find(type);
                cwhere = where + ", component '" + type + "'";
                if (!info || !info->create) fail(cwhere, "unknown component type");
                std::unique_ptr<Component> comp = info->create();
                Component* raw = comp.get();
                g.adopt_component(std::move(comp));
                pending_.push_back({raw, &c, cwhere});
            }
        }
        if (entry.contains("children")) {
            const Json& kids = entry["children"];
            if (!kids.is_array()) fail(where, "\"children\" must be a list");
            for (std::size_t i = 0; i < kids.size(); ++i) build_object(kids[i], ref, path, i, depth + 1);
        }
        return survivor.alive() ? ObjectRef{} : ref;
    }

    // The `once` entries built only to be checked go, the load having passed.
    void drop_checked_copies() {
        std::vector<GameObject*> copies;
        for (ObjectRef r : checked_copies_)
            if (GameObject* g = r.get()) copies.push_back(g);
        std::erase_if(created_, [&](ObjectRef r) { return std::find(checked_copies_.begin(), checked_copies_.end(), r) != checked_copies_.end(); });
        engine_.discard_unstarted(copies);
        checked_copies_.clear();
    }

    std::size_t pending_count() const { return pending_.size(); }
    // Fields are loaded once every object is built: a field may name any of them.
    void load_fields_of(std::size_t i) {
        const PendingComponent& p = pending_[i];
        const TypeInfo& info = p.component->type_info();
        for (auto it = p.entry->begin(); it != p.entry->end(); ++it) {
            if (it.key() == "type") continue;
            const FieldInfo* f = info.field(it.key());
            if (!f) fail(p.where, "unknown field \"" + it.key() + "\"");
            if (f->is_static) fail(p.where + ", field '" + it.key() + "'", "a class-wide field cannot be set in a scene");
            try {
                f->load(p.component, it.value(), *this);
            } catch (const LoadError& e) {
                fail(p.where + ", field '" + it.key() + "'", e.what());
            } catch (const nlohmann::json::exception& e) {
                fail(p.where + ", field '" + it.key() + "'", e.what());
            }
        }
    }

    void discard() {
        std::vector<GameObject*> roots;
        for (auto it = created_.rbegin(); it != created_.rend(); ++it)
            if (GameObject* g = it->get(); g && !g->parent().alive()) roots.push_back(g);
        checked_copies_.clear();
        engine_.discard_unstarted(roots);
        created_.clear();
    }

    std::vector<ObjectRef> roots;

private:
    void register_id(const std::string& id, bool explicit_id, ObjectRef ref, const std::string& where) {
        if (explicit_id) {
            if (explicit_ids_.count(id)) fail(where, "id '" + id + "' is used twice");
            explicit_ids_[id] = ref;
        } else {
            names_[id].push_back(ref);
        }
    }
    void detach_new_root(ObjectRef ref, ObjectRef parent) {
        // create_object puts parentless objects among the world's roots; a scene being
        // built stays out of the world until it is complete.
        if (!parent.alive()) {
            engine_.take_root(ref);
            roots.push_back(ref);
        }
    }

    Engine& engine_;
    std::string file_;
    std::map<std::string, ObjectRef> explicit_ids_;
    std::map<std::string, std::vector<ObjectRef>> names_;
    std::vector<PendingComponent> pending_;
    std::vector<ObjectRef> created_;
    std::vector<ObjectRef> checked_copies_;
    std::size_t object_count_ = 0;
};

}  // namespace

// Read, parse and check the top level; then each object; then each component's fields.
struct SceneBuild::State {
    enum class Phase { Read, Objects, Fields, Over };
    State(Engine& engine, std::string file) : builder(engine, file), file(std::move(file)) {}

    Builder builder;
    std::string file;
    std::string text;
    Json doc;
    Phase phase = Phase::Read;
    std::size_t next = 0;
    std::string error;
    bool failed = false;
    bool taken = false;

    void parse() {
        try {
            doc = parse_json_text(text);
        } catch (const nlohmann::json::exception& e) {
            // Parse errors, and numbers too large for a double (out_of_range).
            fail(file + ": not valid JSON: " + e.what());
            return;
        } catch (const std::runtime_error& e) {
            fail(file + ": " + e.what());
            return;
        }
        text.clear();
        guarded([&] {
            if (!doc.is_object()) builder.fail("", "the scene must be a JSON object with \"objects\"");
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (it.key() != "objects") builder.fail("", "unknown key \"" + it.key() + "\"");
            if (!doc.contains("objects") || !doc["objects"].is_array()) builder.fail("", "needs an \"objects\" list");
            phase = Phase::Objects;
        });
    }

    // One piece of the build; false once it is over.
    bool advance() {
        switch (phase) {
            case Phase::Read: parse(); break;
            case Phase::Objects:
                guarded([&] {
                    const Json& objects = doc["objects"];
                    if (next < objects.size()) {
                        builder.build_object(objects[next], {}, "", next);
                        ++next;
                    }
                    if (next >= objects.size()) phase = Phase::Fields, next = 0;
                });
                break;
            case Phase::Fields:
                guarded([&] {
                    if (next < builder.pending_count()) builder.load_fields_of(next++);
                    if (next >= builder.pending_count()) {
                        builder.drop_checked_copies();
                        phase = Phase::Over;
                    }
                });
                break;
            case Phase::Over: break;
        }
        return phase != Phase::Over;
    }

    template <class F>
    void guarded(F&& f) {
        try {
            f();
        } catch (const LoadError& e) {
            fail(e.what());
            builder.discard();
        } catch (const std::exception& e) {
            fail(file + ": " + e.what());
            builder.discard();
        }
    }
    void fail(std::string why) {
        error = std::move(why);
        failed = true;
        phase = Phase::Over;
    }
};

SceneBuild::SceneBuild(Engine& engine, const std::string& scene_name) : scene_(scene_name) {
    namespace fs = std::filesystem;
    fs::path file = fs::path(engine.scene_dir()) / (scene_name + ".json");
    s_ = std::make_unique<State>(engine, file.string());
    // Scene names are plain names: nothing that could walk out of the scene folder.
    bool plain = !scene_name.empty() && scene_name.find_first_of("/\\") == std::string::npos && scene_name != "." &&
                 scene_name != "..";
    if (!plain) {
        s_->fail("'" + scene_name + "' is not a scene name");
        return;
    }
    if (auto err = read_file(file, kMaxSceneBytes, s_->text))
        s_->fail(file_problem(file) == "is missing" ? "no scene file " + file.string() : "the scene file " + *err);
}

SceneBuild::~SceneBuild() {
    if (s_ && !s_->taken && !s_->failed) s_->builder.discard();
}

bool SceneBuild::step(double budget_ms) {
    const auto start = std::chrono::steady_clock::now();
    while (s_->advance()) {
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budget_ms)
            return false;
    }
    return true;
}

std::optional<std::vector<ObjectRef>> SceneBuild::result() {
    if (s_->phase != State::Phase::Over || s_->failed || s_->taken) return std::nullopt;
    s_->taken = true;
    return s_->builder.roots;
}

const std::string& SceneBuild::error() const { return s_->error; }

std::optional<std::vector<ObjectRef>> SceneLoader::build(const std::string& scene_name) {
    SceneBuild build(engine_, scene_name);
    build.step(std::numeric_limits<double>::infinity());
    auto roots = build.result();
    if (!roots) error_ = build.error();
    return roots;
}

std::optional<std::vector<ObjectRef>> SceneLoader::build_from_text(const std::string& text, const std::string& file) {
    SceneBuild::State s(engine_, file);
    s.text = text;
    while (s.advance()) {
    }
    if (s.failed) {
        error_ = s.error;
        return std::nullopt;
    }
    return s.builder.roots;
}

}  // namespace sp
