#pragma once
// The game without a window: fixed frame duration (1/60 s unless set), recorded
// sound, a trace of events. The script runner and the C++ behaviour tests both drive
// the game through this class.
//
//   sp::headless::HeadlessGame g({.asset_root = SHAPEPLAY_ASSET_DIR, .seed = 7});
//   g.start("SortItOut");            // loads at once (creation + start steps)
//   g.run_seconds(3.3);
//   g.drag(g.object("Controller_SortItOut.Shape_1_Match[0]"), g.object("Shape_1"), 0.5);
//   EXPECT_EQ(g.clips().back(), "Drag");
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/platform.h"

namespace sp::headless {

using Json = nlohmann::json;

struct Options {
    std::filesystem::path asset_root;  // must hold manifest.json; scenes/ beneath it
    std::optional<std::filesystem::path> scene_dir;  // default <asset_root>/scenes
    std::uint64_t seed = 1;
    int screen_width = 1920, screen_height = 1080;
    float fps = 60;
    bool test_ads = false;
};

class HeadlessGame : public TraceSink {
public:
    explicit HeadlessGame(const Options& o);
    ~HeadlessGame() override;
    const std::optional<std::string>& error() const { return error_; }

    Platform& platform() { return *platform_; }
    Engine& engine() { return platform_->engine(); }

    // Loads a scene at once (as at launch). Returns an error text on failure, which
    // is also an "error" event.
    std::optional<std::string> start(const std::string& scene);
    // Starts in scene through boot, the start-up scene, as the game reaches it (see
    // start_through.h): one frame of boot runs first.
    std::optional<std::string> start_through(const std::string& boot, const std::string& scene);
    void run_frames(int n);
    // Runs frames until s seconds of game time have passed (rounded to whole frames).
    void run_seconds(double s);
    float frame_duration() const { return dt_; }

    // Pointer. These SCHEDULE input for the frames that run next (run_frames /
    // run_seconds); nothing happens until frames run. Each step (down, move, up) takes
    // one frame of its own, after the steps already scheduled: a tap is a touch down in
    // one frame and its release in the next; a drag takes 1 + round(s*fps) + 1 frames.
    // They return false when the object has no point on screen (dead, no camera...).
    std::optional<Vec2> screen_point_of(ObjectRef obj) const;
    bool tap(ObjectRef obj);
    bool down(ObjectRef obj);
    void down_at(Vec2 screen);
    bool move(ObjectRef obj);
    void move_to(Vec2 screen);
    void up();
    // The touch is taken away without a release (`cancel`): nothing it touched counts.
    void cancel();
    // Touch down on obj, move to target's centre over s seconds, release.
    bool drag(ObjectRef obj, ObjectRef target, double seconds = 0.5);
    // Frames of scheduled pointer input not yet run.
    std::size_t scheduled_input_frames() const { return plan_.size(); }

    // Object lookup as the runner reads it: a name, TYPE.FIELD, TYPE.FIELD[i],
    // OBJ/NAME, OBJ/#N. Returns a null ref (and sets *error) when unknown.
    ObjectRef object(const std::string& query, std::string* error = nullptr) const;
    // Object state as `get OBJ` prints it.
    Json object_state(ObjectRef obj) const;
    // `get TYPE.FIELD` / `set TYPE.FIELD VALUE` / `call TYPE.OPERATION`.
    std::optional<Json> get_field(const std::string& query, std::string* error = nullptr);
    bool set_field(const std::string& query, const std::string& value, std::string* error = nullptr);
    bool call(const std::string& query, std::string* error = nullptr);
    // Advertising: `ads ready` / `ads none`.
    void set_ads_ready(bool ready);

    // Random touches, drags and releases for s seconds, from the engine's seed.
    void monkey(double seconds);

    // Trace: every event so far (each with "frame" and "t"), unless echoed (below).
    const std::vector<Json>& events() const { return events_; }
    void clear_events() { events_.clear(); }
    // Convenience views of the trace.
    std::vector<std::string> clips() const;       // clip names started, in order
    std::vector<std::string> logs() const;        // debug log lines, in order
    std::vector<Json> events_of(const std::string& kind) const;
    // Echo each event as a JSON line to this stream as it happens (the runner). Echoed
    // events are not kept as well: a run driven through a pipe for hours holds no trace.
    void set_echo(std::FILE* f) { echo_ = f; }

    void emit(Json event) override;

private:
    std::unique_ptr<Platform> platform_;
    std::optional<std::string> error_;
    float dt_ = 1.0f / 60;
    std::vector<Json> events_;
    std::FILE* echo_ = nullptr;
    struct PointerStep { enum Kind { Down, Move, Up, Cancel } kind; Vec2 at; };
    std::deque<PointerStep> plan_;  // one step per coming frame
    Random monkey_rng_;
    void step_frame();
    const Engine& engine_const() const { return const_cast<HeadlessGame*>(this)->engine(); }
};

// Draws the engine's current state into a PNG (set by the window backend when it is
// linked in; nullptr in builds without it).
using ScreenshotFunction = std::optional<std::string> (*)(Engine&, const std::filesystem::path&, int, int);
void set_screenshot_function(ScreenshotFunction f);
ScreenshotFunction screenshot_function();

}  // namespace sp::headless
