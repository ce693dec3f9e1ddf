#pragma once
// The engine: owns the objects of the running game and runs its frames.
//
// A frame, in this order (each module hooks its phase through a System):
//   1. advance the game clock by the frame duration
//   2. Physics: physics step and contact notices
//   3. Input: pointer notices (touch down, drag every frame while held, release)
//   4. pending start steps, then every-frame steps (a component that hears a notice
//      in 2 or 3 first has its pending start step run just before it)
//   5. timed routines whose waits are due
//   6. Tweens: start requested tweens, advance running ones
//   7. calls by name that are due
//   8. Draw
//   9. end-of-frame waits, deferred destruction
//  10. a scene load requested during the frame (the last request wins; objects
//      marked to survive are kept)
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"

namespace sp {

using Json = nlohmann::json;
struct OpInfo;
struct TypeInfo;

enum class Phase { Physics, Input, Tweens, Draw };

// A module that takes part in the frame (physics, input, tweens, drawing).
class System {
public:
    virtual ~System() = default;
    virtual void run_phase(Phase) {}
    // An object is about to be destroyed (its components still exist).
    virtual void object_destroyed(GameObject&) {}
    // A component was attached to an object (scene load, add_component, copy).
    virtual void component_added(Component&) {}
};

// Where trace events go: the script runner prints them, the window ignores most.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    // event has "event" and its own fields; the sink adds frame and time.
    virtual void emit(Json event) = 0;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine. Exactly one exists at a time.
    static Engine& get();
    static bool exists();

    // --- set-up ----------------------------------------------------------------
    AssetDB& assets() { return assets_; }
    void add_system(System* s);  // not owned; must outlive the engine's objects
    void remove_system(System* s);
    void set_trace(TraceSink* t) { trace_ = t; }
    TraceSink* trace() const { return trace_; }
    // Folder holding NAME.json scene files (default: <asset root>/scenes).
    void set_scene_dir(std::string dir) { scene_dir_ = std::move(dir); }
    const std::string& scene_dir() const { return scene_dir_; }

    // --- frames ----------------------------------------------------------------
    // Runs one frame of dt seconds.
    void step(float dt);
    double time() const { return time_; }
    float delta_time() const { return dt_; }
    std::uint64_t frame() const { return frame_; }

    // --- randomness ------------------------------------------------------------
    void seed(std::uint64_t s) { rng_.seed(s); }
    // Uniform integer in [a, b); a when b <= a.
    int random_range(int a, int b);
    // Uniform float in [a, b].
    float random_float(float a, float b);
    Random& rng() { return rng_; }

    // --- debug log ---------------------------------------------------------------
    void log(std::string_view text);
    void warn(std::string_view text);
    void emit(Json event);  // to the trace, if any

    // --- scenes ------------------------------------------------------------------
    // Requests a load; it takes effect after the current frame (the last request
    // wins). A missing or invalid scene writes one error and changes nothing.
    void load_scene(std::string name);
    // Loads at once, outside any frame (start-up, tests). Returns an error text.
    std::optional<std::string> load_scene_now(const std::string& name);
    // The same with the scene already built (a SceneBuild's result, which it takes).
    std::optional<std::string> load_scene_now(const std::string& name, std::vector<ObjectRef> built);
    // Who hears of a requested load that failed (its text names the scene and why);
    // without one, a warning. Returns the handler it replaces.
    using LoadFailureHandler = std::function<void(const std::string&)>;
    LoadFailureHandler set_load_failure_handler(LoadFailureHandler h) { return std::exchange(load_failed_, std::move(h)); }
    const std::string& active_scene() const { return active_scene_; }
    bool load_pending() const { return pending_load_.has_value(); }
    // A requested load waits, frame after frame, while this answers no (a web page
    // still fetching the files that later scenes need). Empty: loads go ahead.
    void set_load_gate(std::function<bool()> ready) { load_gate_ = std::move(ready); }

    // --- objects -------------------------------------------------------------------
    ObjectRef create_object(std::string name, ObjectRef parent = {});
    // First object with the name in scene order (surviving objects after the scene's),
    // active or not; objects being destroyed are skipped.
    ObjectRef find(std::string_view name) const;
    std::vector<ObjectRef> find_all(std::string_view name) const;
    // Copies a template (with its children and components) at a world position and
    // rotation, under the template's parent. The copy's creation steps run inside.
    ObjectRef instantiate(ObjectRef tmpl, Vec3 world_position, Vec3 euler_degrees = {});
    // Destroys at the end of the frame; from now on the object takes no steps.
    void destroy(ObjectRef obj);
    GameObject* resolve(ObjectRef r) const;
    // Scene order walk over every live object (roots in order, depth first).
    void for_each_object(const std::function<void(GameObject&)>& fn) const;
    std::size_t object_count() const { return live_count_; }
    const std::vector<ObjectRef>& roots() const { return roots_; }
    // First component of the type in scene order (the runner's TYPE).
    Component* first_component(const TypeInfo& type) const;

    // --- routines and calls by name ------------------------------------------------
    void start_routine(Component& owner, Routine r);
    void invoke(Component& owner, std::string_view operation, double seconds);
    std::size_t routine_count() const { return routines_.size(); }
    std::size_t pending_call_count() const { return calls_.size(); }

    // --- quitting ------------------------------------------------------------------
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // --- engine internals used by GameObject ----------------------------------------
    void activation_changed(GameObject& obj);  // runs creation steps for newly active
    // Runs the start steps still due on obj's components, in order. Call it before any
    // notice (touch, drag, release, contact): a component shown this frame must have
    // started before it hears of anything.
    void start_pending(GameObject& obj);
    void reparented(GameObject& obj, ObjectRef old_parent);
    void attached(Component& c);
    // For the scene loader: keep a new root out of the world; drop a half-built object.
    void take_root(ObjectRef r) { std::erase(roots_, r); }
    void discard_unstarted(GameObject& g) { destroy_now(g); }
    void discard_unstarted(std::span<GameObject* const> roots) { destroy_many(roots); }  // in one pass

private:
    friend class SceneLoader;
    struct Slot {
        std::unique_ptr<GameObject> obj;
        std::uint32_t gen = 1;
    };
    struct RoutineEntry {
        Routine::Handle h;
        ObjectRef owner;
    };
    struct Call {
        ObjectRef owner;
        Component* comp;
        const OpInfo* op;
        double due;
        std::uint64_t frame;
    };

    ObjectRef new_slot(std::string name);
    void destroy_now(GameObject& obj);
    void destroy_many(std::span<GameObject* const> roots);
    void flush_destroys();
    void run_creation(GameObject& obj);
    void run_pending_starts();
    void run_routines(bool end_of_frame);
    void run_calls();
    void apply_pending_load();
    std::optional<std::string> do_load(const std::string& name);
    std::optional<std::string> load_now(const std::string& name);
    void enter_scene(const std::string& name, const std::vector<ObjectRef>& built);
    void walk(ObjectRef r, const std::function<void(GameObject&)>& fn) const;
    void emit_scene(const std::string& name);
    void collect_depth_first(GameObject& g);
    void for_each_subtree_component_added(ObjectRef root);

    AssetDB assets_;
    std::vector<System*> systems_;
    TraceSink* trace_ = nullptr;
    std::string scene_dir_;

    std::vector<Slot> slots_;
    std::uint32_t generation_base_ = 1;
    std::vector<std::uint32_t> free_slots_;
    std::vector<ObjectRef> roots_;
    std::size_t live_count_ = 0;
    std::vector<ObjectRef> destroy_queue_;
    std::vector<Component*> start_queue_;
    std::vector<GameObject*> update_scratch_;

    std::vector<RoutineEntry> routines_;
    std::vector<Call> calls_;

    double time_ = 0;
    float dt_ = 0;
    std::uint64_t frame_ = 0;
    Random rng_{1};
    std::optional<std::string> pending_load_;
    std::function<bool()> load_gate_;
    LoadFailureHandler load_failed_;
    std::string active_scene_;
    bool quit_requested_ = false;
};

// Short forms for game code.
inline Engine& engine() { return Engine::get(); }
inline ObjectRef find(std::string_view name) { return Engine::get().find(name); }
inline double game_time() { return Engine::get().time(); }
inline float delta_time() { return Engine::get().delta_time(); }
inline int random_range(int a, int b) { return Engine::get().random_range(a, b); }
inline void debug_log(std::string_view text) { Engine::get().log(text); }
inline void debug_log(long long n) { Engine::get().log(std::to_string(n)); }
inline void load_scene(std::string name) { Engine::get().load_scene(std::move(name)); }
inline const std::string& active_scene_name() { return Engine::get().active_scene(); }
inline ObjectRef instantiate(ObjectRef tmpl, Vec3 pos, Vec3 euler = {}) { return Engine::get().instantiate(tmpl, pos, euler); }
inline void destroy(ObjectRef obj) { Engine::get().destroy(obj); }

}  // namespace sp
