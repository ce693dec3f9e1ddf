#include "platform/backend/sdl/window_app.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>

#include "platform/audio/audio_source.h"
#include "platform/backend/host/host.h"
#include "platform/backend/sdl/display_check.h"
#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/frame_pacing.h"
#include "platform/backend/sdl/mute_sign.h"
#include "platform/backend/sdl/pending_audio.h"
#include "platform/backend/sdl/picture_loader.h"
#include "platform/backend/sdl/pointer_events.h"
#include "platform/backend/sdl/renderer_choice.h"
#include "platform/backend/sdl/scene_renderer.h"
#include "platform/backend/sdl/texture_cache.h"
#include "platform/backend/sdl/window_events.h"
#include "platform/backend/sdl/sdl_audio.h"
#include "platform/backend/sdl/sdl_url_opener.h"
#include "platform/backend/sdl/text_cache.h"
#include "platform/core/activity.h"
#include "platform/core/engine.h"
#include "platform/core/message_text.h"
#include "platform/core/trace_line.h"
#include "platform/inspect/object_query.h"
#include "platform/core/start_through.h"
#include "platform/platform.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"

namespace sp {
namespace {

// Taken during static initialisation: as close to process start as we can see.
const auto kProcessStart = std::chrono::steady_clock::now();

double ms_since_start() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
}

double cpu_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Slow frames keep real time down to 5 a second (calm frames come 6 a second, a
// little late); a longer stall (a debugger, a suspended machine) must not make
// routines jump.
constexpr float kMaxFrame = 1.0f / 5;

// Milliseconds of picture making per task while a page's first frame waits for its
// pictures: short tasks (at a phone's pace, four times this) keep a touch answered.
constexpr double kUploadSliceMs = 3;
// Where no thread reads the first scenes' entries ahead, a start step reads them for
// about this long a task.
constexpr double kReadAheadSliceMs = 6;
// ...and builds the first scene for about this long a task.
constexpr double kBuildSliceMs = 6;
// Device pixels per CSS pixel of a page drawn in software (see start_scene()).
constexpr double kSoftwarePixelRatio = 1;

// Keeps the list drawn in the frame's drawing phase, as the frame order puts it.
class DrawCapture : public System {
public:
    explicit DrawCapture(Engine& e) : engine_(e) {}
    void run_phase(Phase p) override {
        if (p != Phase::Draw) return;
        list = sdl::collect_draw_list(engine_);
        fresh = true;
    }
    void component_added(Component&) override { scan = true; }
    sdl::DrawList list;
    bool fresh = false;
    bool scan = false;

private:
    Engine& engine_;
};

// --trace: the runner's trace events, one JSON line each, as the game plays.
class PrintedTrace : public TraceSink {
public:
    explicit PrintedTrace(Engine& e) : engine_(e) {}
    void emit(Json event) override { host::trace_line(trace_line(engine_.frame(), engine_.time(), event)); }

private:
    Engine& engine_;
};

// Prints the frame rate and the cost of a frame every few seconds.
class TimingLog {
public:
    explicit TimingLog(bool on) : on_(on) { reset(); }
    bool on() const { return on_; }
    void mark(const char* what) {
        if (on_ && !presented_) std::fprintf(stderr, "shapeplay: timing: %s at %.1f ms\n", what, ms_since_start());
    }
    void first_present() {
        if (on_ && !presented_) std::fprintf(stderr, "shapeplay: timing: first frame presented at %.1f ms\n", ms_since_start());
        presented_ = true;
    }
    void frame(bool drawn, double work_s, double step_s, float share, const sdl::TextureCache& textures) {
        if (!on_) return;
        ++frames_;
        step_ += step_s;
        drawn_ += drawn ? 1 : 0;
        share_ += drawn ? share : 0;
        work_ += work_s;
        double now = SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency());
        double span = now - since_;
        if (span < 5.0) return;
        double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_, main = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - main_;
        std::fprintf(stderr,
                     "shapeplay: timing: %.1f fps, %.1f drawn/s, cpu %.2f ms/frame (main thread %.2f), "
                     "work %.2f ms/frame (game step and draw list %.2f), cpu %.1f%% of a core, "
                     "%.0f%% of the screen redrawn per drawn frame, "
                     "%zu pictures in %.1f MB of textures\n",
                     frames_ / span, drawn_ / span, cpu * 1000 / frames_, main * 1000 / frames_, work_ * 1000 / frames_,
                     step_ * 1000 / frames_, cpu * 100 / span, drawn_ ? share_ * 100 / drawn_ : 0.0, textures.loaded_count(),
                     static_cast<double>(textures.texture_bytes()) / 1e6);
        reset();
    }

private:
    void reset() {
        since_ = SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency());
        cpu_ = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        main_ = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        frames_ = drawn_ = 0;
        work_ = share_ = step_ = 0;
    }
    bool on_;
    bool presented_ = false;
    double since_ = 0, cpu_ = 0, main_ = 0, work_ = 0, share_ = 0, step_ = 0;
    int frames_ = 0, drawn_ = 0;
};

double seconds_now() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

class WindowApp {
public:
    explicit WindowApp(const WindowOptions& o) : options_(o), timing_(std::getenv("SHAPEPLAY_TIMING") != nullptr &&
                                                                   std::string(std::getenv("SHAPEPLAY_TIMING")) == "1") {}
    ~WindowApp() { shut_down(); }

    // The start, a step at a time: the exit status when it fails. A page runs each step
    // in a task of its own (none long enough to hold up a touch or a paint); the
    // desktop runs them back to back.
    std::optional<int> start_step() {
        return while_doing("starting the game", "", [this] { return next_start_step(); });
    }
    bool started() const { return step_ == Step::Done; }
    // Work that goes in short steps, back to back, is under way: the start, the first
    // frame's pictures (unless paused: a hidden page waits), the sound device's opening.
    bool hurried() const {
        if (!started()) return true;
        if (!drawn_once_ && !paused_) return true;
        return audio_started_ && (audio_job_.valid() || hand_over_);
    }

    // One frame: events, the game's step, drawing. The exit status once the game ends.
    std::optional<int> frame() {
        const std::string scene = platform_->engine().active_scene();
        return while_doing("playing the scene", scene, [this] { return step_frame(); });
    }

private:
    // In this order; a page's WebGL context, which cannot be split, has a step to itself.
    enum class Step { Sdl, Engine, Manifest, Font, Letters, Ahead, Build, Scene, Pictures, Window, Texts, Warm, Done };

    std::optional<int> next_start_step() {
        switch (step_) {
            case Step::Sdl: return step(Step::Engine, start_sdl());
            case Step::Engine: return step(Step::Manifest, start_engine());
            case Step::Manifest: return step(Step::Font, start_manifest());
            case Step::Font: return step(Step::Letters, open_font());
            case Step::Letters: return step(Step::Ahead, start_font());
            case Step::Ahead:
                if (!host::kThreads && !read_ahead_step()) return std::nullopt;
                return step(Step::Build, std::nullopt);
            case Step::Build:
                if (host::kShortTasks && !build_scene_step()) return std::nullopt;
                return step(Step::Scene, std::nullopt);
            case Step::Scene: return step(Step::Pictures, start_scene());
            case Step::Pictures: return step(Step::Window, start_pictures());
            case Step::Window: return step(Step::Texts, start_window());
            case Step::Texts: return step(Step::Warm, start_texts());
            case Step::Warm:
                // The desktop starts in one go: linking ahead would gain it nothing.
                if (host::kShortTasks && painter_->warm_up(warmed_++)) return std::nullopt;
                return step(Step::Done, start_frames());
            case Step::Done: break;
        }
        return std::nullopt;
    }
    std::optional<int> step(Step next, std::optional<int> failed) {
        if (!failed) step_ = next;
        return failed;
    }

    std::optional<int> start_sdl() {
        // Without a GPU, Mesa draws with llvmpipe, which by default wakes a thread per
        // core for every frame; for this 2D scene that costs more than it saves (idle
        // menu on 15 cores: 36% of a core against 24% with two). A user's own setting wins.
        setenv("LP_NUM_THREADS", "2", 0);
        // SDL finds the CPU's features on first use, unsafely across threads: raced by the
        // decoders, the sound thread could see no SSE2, choose no sample converters and
        // fail every sound ("No conversion from source format to float"). Find them now.
        SDL_HasSSE2();
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");     // the mouse stays a mouse...
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");     // ...touch-made mouse events are dropped
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
        // The engine, its manifest and the check that every file is there need no
        // display: they are made while SDL connects to it (in the next step where
        // there are no threads).
        engine_job_ = std::async(host::kThreads ? std::launch::async : std::launch::deferred,
                                 [this] { return make_platform(); });
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::string why = SDL_GetError();
            if (host::kThreads) engine_job_.wait();
            return no_display(why);
        }
        timing_.mark("video up");
        sdl_up_ = true;
        return std::nullopt;
    }

    std::optional<int> start_engine() {
        std::optional<std::string> engine_error = engine_job_.get();
        if (auto why = sdl::unasked_for_display()) return no_display(*why);
        if (engine_error) return fail(*engine_error);
        return std::nullopt;
    }

    std::optional<int> start_manifest() {
        if (host::kShortTasks)
            if (auto why = read_manifest()) return fail(*why);
        timing_.mark("engine ready");
        return std::nullopt;
    }

    // Without its letters the game cannot ask its questions: no window without the font.
    // It is opened in one step and draws in the next.
    std::optional<int> open_font() {
        font_check_ = std::make_unique<sdl::FontCheck>(platform_->engine().assets().root());
        if (auto why = font_check_->open()) return fail(*why);
        return std::nullopt;
    }

    std::optional<int> start_font() {
        std::optional<std::string> why = font_check_->draw();
        font_check_.reset();
        if (why) return fail(*why);
        Engine& engine = platform_->engine();
        if (options_.trace) {
            trace_ = std::make_unique<PrintedTrace>(engine);
            engine.set_trace(trace_.get());
        }
        engine.set_load_gate(host::load_may_run);
        // The sound device search (a thread) starts once the first frame is shown, so
        // that on a machine of few cores it does not slow that frame, and in a web page
        // after its first touch. Sounds played before then wait for it.
        pending_audio_.set_muted(options_.mute);
        set_audio_backend(&pending_audio_);
        set_url_opener(&url_opener_);
        return std::nullopt;
    }

    // True once the first scenes' entries are all read: the scene files' texts in one
    // task, then slices of entries.
    bool read_ahead_step() {
        if (!ahead_) {
            ahead_ = std::make_unique<AssetsAhead>(platform_->engine(),
                                                   std::vector<std::string>{options_.boot_scene, options_.start_scene});
            return false;
        }
        if (!ahead_->read_some(kReadAheadSliceMs)) return false;
        ahead_.reset();
        return true;
    }

    // True once the first scene is built: its objects, then their fields, a slice a task.
    bool build_scene_step() {
        if (!first_build_) {
            set_first_screen();
            Engine& engine = platform_->engine();
            first_build_ = std::make_unique<SceneBuild>(engine, first_scene(engine, boot(), options_.start_scene));
            return false;
        }
        return first_build_->step(kBuildSliceMs);
    }

    const std::string& boot() const { return options_.boot_scene.empty() ? options_.start_scene : options_.boot_scene; }

    void set_first_screen() {
        auto [w, h] = window_size();
        // The scene's camera fitting reads the screen's size in its start steps: in a
        // page, the canvas's size in device pixels.
        double ratio = 1;
        // Every pixel of a frame drawn on the CPU costs a budget phone's main thread:
        // a page drawn in software gets one a CSS pixel.
        if (sdl::page_draws_in_software()) host::cap_pixel_ratio(kSoftwarePixelRatio);
        if (auto page = host::page_size()) w = page->w, h = page->h, ratio = page->pixel_ratio;
        window_w_ = w;
        window_h_ = h;
        first_screen_ = screen::fit_viewport(static_cast<int>(w * ratio), static_cast<int>(h * ratio),
                                             options_.min_aspect, options_.max_aspect);
        screen::set_size(first_screen_.w, first_screen_.h);
        screen_set_ = true;
    }

    std::optional<int> start_scene() {
        Engine& engine = platform_->engine();
        if (!screen_set_) set_first_screen();
        auto err = start_through(engine, boot(), options_.start_scene, 1.0f / 60, first_build_.get());
        first_build_.reset();
        if (err) return fail(*err);
        timing_.mark("scene loaded");
        return std::nullopt;
    }

    std::optional<int> start_pictures() {
        // The first scene's pictures are decoded (decoder threads, or the page's worker)
        // while the window opens.
        Engine& engine = platform_->engine();
        loader_ = std::make_shared<sdl::PictureLoader>(engine.assets().root());
        std::vector<sdl::SpriteDraw> first;
        sdl::DrawList list = sdl::collect_draw_list(engine);
        for (const auto& item : list.items)
            if (item.sprite) first.push_back({item.sprite, sdl::SceneRenderer::drawn_px(list, item)});
        sdl::load_ahead(*loader_, engine.assets().root(), first, sdl::scene_sprites(engine),
                        std::max(first_screen_.w, first_screen_.h));
        return std::nullopt;
    }

    std::optional<int> start_window() {
        if (auto err = open_window(window_w_, window_h_)) return *err;
        pointer_ = std::make_unique<sdl::PointerEvents>(platform_->input());
        host::watch_page({
            .hidden = [this](bool hidden) { set_page_hidden(hidden); },
            .gl_lost = [this] { gl_lost_at_ = seconds_now(); },
            .gl_restored = [this] { gl_back_ = gl_lost_at_ >= 0; },
        });
        update_sizes();
        timing_.mark("window open");
        return std::nullopt;
    }

    std::optional<int> start_texts() {
        scene_->texts().open();
        timing_.mark("fonts open");
        return std::nullopt;
    }

    std::optional<int> start_frames() {
        Engine& engine = platform_->engine();
        if (options_.trace) host::set_inspector([this](const std::string& query) { return where(query); });
        capture_ = std::make_unique<DrawCapture>(engine);
        engine.add_system(capture_.get());
        frame_start_ = seconds_now();
        return std::nullopt;
    }

public:
    double frame_interval() const { return interval_; }

private:
    // Test mode: where a touch on the object lands, in window units from the top
    // left (CSS pixels in a page), with the game's clock and scene.
    std::string where(const std::string& query) {
        Engine& engine = platform_->engine();
        Json answer{{"t", engine.time()}, {"scene", engine.active_scene()}};
        std::string error;
        ObjectRef obj = find_by_query(engine, query, &error);
        std::optional<Vec2> p = obj.alive() ? screen_point_of(obj) : std::nullopt;
        if (!p) {
            answer["error"] = error.empty() ? "'" + query + "' has no point on the screen" : error;
            return answer.dump();
        }
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_Point out = painter_->output_size();
        screen::Viewport v = screen::fit_viewport(out.x, out.y, options_.min_aspect, options_.max_aspect);
        const double sx = out.x > 0 ? static_cast<double>(ww) / out.x : 1, sy = out.y > 0 ? static_cast<double>(wh) / out.y : 1;
        answer["x"] = (v.x + p->x) * sx;
        answer["y"] = (v.y + (v.h - p->y)) * sy;
        answer["active"] = obj->active_in_hierarchy();
        if (auto sr = obj->get_component<SpriteRenderer>(); sr && sr->sprite) answer["sprite"] = sr->sprite.name();
        return answer.dump();
    }

    std::optional<std::string> make_platform() {
        // A page reads the manifest in a step of its own: each step is a task of its
        // main thread.
        platform_ = std::make_unique<Platform>(
            PlatformOptions{options_.asset_root, options_.seed, options_.test_ads, host::kShortTasks});
        return host::kShortTasks ? std::nullopt : read_manifest();
    }

    std::optional<std::string> read_manifest() {
        if (platform_->load_assets()) return platform_->error();
        Engine& engine = platform_->engine();
        // Each entry's files are checked when it is first asked for. A web page is still
        // fetching most files; its site build checked them all.
        engine.assets().check_files_when_asked(host::files_complete());
        if (options_.scene_dir) engine.set_scene_dir(options_.scene_dir->string());
        engine.set_load_gate(host::load_may_run);
        // The first scenes' entries and files are read here, while SDL connects to the display.
        if (host::kThreads) read_assets_ahead(engine, {options_.boot_scene, options_.start_scene});
        return std::nullopt;
    }

public:
    // Sleeps up to seconds, unless a touch, a click or a key comes first: then the
    // next frame starts at once, so a tap's answer need not wait for the frame's slot.
    // True when woken so.
    bool rest(double seconds) {
        const double deadline = seconds_now() + seconds;
        for (;;) {
            double left = deadline - seconds_now();
            if (left <= 0) return false;
            if (left < 0.001) {
                SDL_Delay(1);
                return false;
            }
            SDL_Event e;
            if (!SDL_WaitEventTimeout(&e, static_cast<int>(left * 1000))) continue;
            handle(e);
            switch (e.type) {
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_KEYDOWN:
                case SDL_QUIT: return true;
                default: break;
            }
        }
    }

private:

    int no_display(const std::string& why) {
        return fail("cannot open a window (" + why +
                    "); without a display, run `shapeplay --headless --script FILE`, or set SDL_VIDEODRIVER=offscreen "
                    "to play unseen");
    }

    int fail(const std::string& why) {
        print_error(why);
        return 1;
    }

    std::pair<int, int> window_size() const {
        if (options_.fullscreen) {
            SDL_DisplayMode mode{};
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) return {mode.w, mode.h};
        }
        if (options_.width > 0 && options_.height > 0) return {options_.width, options_.height};
        SDL_Rect usable{0, 0, 1280, 800};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) usable = {0, 0, 1280, 800};
        // 80% of the desktop at 16:10, the shape of most tablets.
        float fh = std::min(usable.h * 0.8f, usable.w * 0.8f / 1.6f);
        return {std::max(384, static_cast<int>(fh * 1.6f)), std::max(240, static_cast<int>(fh))};
    }

    // The "ui/icon" sprite, when there is one, for the title bar and task switcher.
    void set_icon() {
        Sprite icon = platform_->engine().assets().sprite("ui/icon");
        if (!icon) return;
        std::string file = sdl::picture_file(platform_->engine().assets().root(), *icon.asset()).string();
        std::string error;  // a broken icon only leaves the default one
        if (SDL_Surface* s = sdl::load_png(file, &error)) {
            SDL_SetWindowIcon(window_, s);
            SDL_FreeSurface(s);
        }
    }

    // Starts the sound device search, once: on a thread, or where there are none, in
    // the frame that next calls finish_audio.
    void start_audio() {
        if (audio_started_) return;
        audio_started_ = true;
        audio_job_ = while_doing("starting the sound", "", [] {
            return std::async(host::kThreads ? std::launch::async : std::launch::deferred, [] {
                AudioOpen r;
                r.ok = sdl::SdlAudio::open_device(&r.why);
                if (host::kThreads) SDL_TLSCleanup();  // SDL's per-thread error text, on a thread SDL did not make
                return r;
            });
        });
    }

    // Installs the real sound player once the device search has finished; true when it
    // did now. The sounds kept till then go to it in the next frame (hand_over_), or at
    // once when waiting.
    bool finish_audio(bool wait) {
        if (!audio_job_.valid()) return false;
        if (!wait && audio_job_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return false;
        AudioOpen r = audio_job_.get();
        std::string warning;
        audio_ = sdl::SdlAudio::finish_open(platform_->engine().assets().root(), r.ok, r.why, &warning);
        if (!warning.empty()) print_error("warning: " + warning);
        timing_.mark("audio open");
        if (audio_) {
            // A page keeps its device: the browser's audio is not opened again off a touch.
            if (host::kThreads) audio_->rest_after(kQuietSeconds);
            set_audio_backend(audio_.get());
            if (wait || !host::kShortTasks) pending_audio_.hand_over(*audio_);
            else hand_over_ = true;
        } else {
            set_audio_backend(nullptr);
        }
        return true;
    }

    std::optional<int> open_window(int w, int h, bool raster = false) {
        // SDL's renderers draw in 2D and never test depth: no depth buffer to make (a
        // page's WebGL canvas would get one of its full size).
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("ShapePlay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!window_) return no_display(SDL_GetError());
        SDL_SetWindowMinimumSize(window_, 320, 200);
        std::string why;
        if (raster) why = "the GL context was lost for good";
        painter_ = raster ? sdl::create_raster_painter(window_) : sdl::create_window_painter(window_, &why);
        if (!painter_ && why.find("Out of memory") != std::string::npos)
            return fail("cannot open a window: ran out of memory while making its drawing surface (" + why + ")" +
                        memory_limit_note());
        if (!painter_) return no_display("nothing can draw in it: " + why);

        SDL_DisplayMode mode{};
        int refresh = 60;
        if (painter_->vsync() &&
            SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
            mode.refresh_rate >= 50)
            refresh = mode.refresh_rate;
        interval_ = 1.0 / refresh;
        if (timing_.on())
            std::fprintf(stderr, "shapeplay: timing: renderer %s%s (%s), window %dx%d, at %.1f ms\n",
                         painter_->name().c_str(), painter_->vsync() ? " (vsync)" : "", why.c_str(), w, h,
                         ms_since_start());
        scene_ = std::make_unique<sdl::SceneRenderer>(*painter_, platform_->engine().assets().root(), loader_);
        // A page's first frame makes its pictures a few at a time, a task each.
        if (host::kShortTasks) scene_->textures().set_upload_budget(kUploadSliceMs);
        return std::nullopt;
    }

    void update_sizes() {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_Point out = painter_->output_size();
        int ow = out.x, oh = out.y;
        if (ow <= 0 || oh <= 0) ow = ww, oh = wh;
        screen::Viewport v = screen::fit_viewport(ow, oh, options_.min_aspect, options_.max_aspect);
        SDL_Rect vp{v.x, v.y, v.w, v.h};
        bool whole = v.w == ow && v.h == oh;
        pointer_->set_sizes(ww, wh, ow, oh, vp);
        if (scene_) {
            scene_->textures().set_largest_side(std::max(v.w, v.h));
            scene_->set_viewport(whole ? SDL_Rect{0, 0, 0, 0} : vp);
        }
        if (v.w != screen::width() || v.h != screen::height()) {
            screen::set_size(v.w, v.h);
            repaint_all();
        }
    }

    // The window's pixels are gone or the wrong size: the next frame draws everything.
    void repaint_all() {
        redraw_ = true;
        if (scene_) scene_->invalidate();
    }

    // Paused while the window is minimised or hidden, or the page asks the game to wait.
    void set_paused(bool paused) {
        window_paused_ = paused;
        apply_pause();
    }
    // Called from the page's own event: its frames stop while it is hidden.
    void set_page_hidden(bool hidden) {
        page_hidden_ = hidden;
        apply_pause();
        if (!hidden) frame_start_ = seconds_now();
    }
    void apply_pause() {
        bool paused = window_paused_ || page_hidden_ || host::page_away();
        if (paused == paused_) return;
        paused_ = paused;
        if (audio_) paused ? audio_->pause_all() : audio_->resume_all();
        if (paused) pointer_->cancel();
        else repaint_all();
    }

    // The GL context came back empty, or is gone for good: a new window (SDL's event
    // handlers on the canvas go with the old context), painter and caches. Every
    // picture is fetched again; the next frames draw as they arrive.
    std::optional<int> rebuild_painter(bool raster) {
        scene_.reset();
        painter_.reset();
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (raster) host::fresh_canvas();
        if (auto err = open_window(w, h, raster)) return err;
        std::fprintf(stderr, "shapeplay: drawing again with %s\n", painter_->name().c_str());
        update_sizes();
        repaint_all();
        capture_->scan = true;
        return std::nullopt;
    }

    // The sound device closes after this long with nothing playing (at once when muted).
    static constexpr double kQuietSeconds = 3.0;

    // A lost context that does not come back in this time is not waited for.
    static constexpr double kGlPatience = 2.0;

    void toggle_fullscreen() {
        bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        repaint_all();
    }

    void handle(const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN || (e.type >= SDL_MOUSEMOTION && e.type <= SDL_MULTIGESTURE)) pacer_.input(seconds_now());
        if (pointer_->handle(e, advert_up_)) return;
        switch (e.type) {
            case SDL_QUIT: running_ = false; break;
            case SDL_APP_DIDENTERBACKGROUND: set_paused(true); break;
            case SDL_APP_DIDENTERFOREGROUND: set_paused(false); break;
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_F11) toggle_fullscreen();
                else if (e.key.keysym.sym == SDLK_ESCAPE &&
                         (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
                    toggle_fullscreen();
                else if (e.key.keysym.sym == SDLK_m) audio_backend().set_muted(!audio_backend().muted());
                break;
            case SDL_WINDOWEVENT:
                switch (sdl::window_step(e.window)) {
                    case sdl::WindowStep::Pause: set_paused(true); break;
                    case sdl::WindowStep::Resume: set_paused(false); break;
                    case sdl::WindowStep::Repaint: repaint_all(); break;
                    case sdl::WindowStep::Resize: update_sizes(); repaint_all(); break;
                    case sdl::WindowStep::CancelTouch: pointer_->cancel(); break;
                    case sdl::WindowStep::Close: running_ = false; break;
                    case sdl::WindowStep::None: break;
                }
                break;
            default: break;
        }
    }

    std::optional<int> step_frame() {
        Engine& engine = platform_->engine();
        SDL_Event e;
        apply_pause();
        if (paused_) {
#if !defined(__EMSCRIPTEN__)
            if (SDL_WaitEventTimeout(&e, 250)) handle(e);  // a page never blocks
#endif
            while (running_ && SDL_PollEvent(&e)) handle(e);
            frame_start_ = seconds_now();
            return running_ ? std::nullopt : std::optional<int>(0);
        }
        while (running_ && SDL_PollEvent(&e)) handle(e);
        if (!running_) return 0;
        update_sizes();
        const bool playing = host::may_play();
        // Its sound device opens after the first touch, in a page in tasks of its own
        // (the device, then the clips kept till then), back to back: the game's clock
        // starts in the task after them.
        if (drawn_once_ && playing && !audio_started_) {
            start_audio();
            if (host::kShortTasks) return std::nullopt;
        }
        if (finish_audio(false) && host::kShortTasks) return std::nullopt;
        if (hand_over_ && pending_audio_.waiting()) {
            hand_over_ = false;
            pending_audio_.hand_over(*audio_);
            return std::nullopt;
        }
        hand_over_ = false;

        double now = seconds_now();
        poll_audio(now);
        float dt = static_cast<float>(std::clamp(now - frame_start_, 0.0, static_cast<double>(kMaxFrame)));
        frame_start_ = now;
        // A web page holds the game's clock until its first touch, which is what lets
        // a browser play sound; meanwhile it shows the first screen as it starts (one
        // frame of no time, so what grows in starts from nothing). Its sound device
        // opens after the touch: the first screen's clips, kept till then, play as the
        // clock starts.
        capture_->fresh = false;
        // A page's first frame may wait a few frames for its pictures (decoded off
        // the main thread): its clock holds until it is shown.
        const bool first_waits = !drawn_once_ && scene_->waiting();
        if (playing && !first_waits) engine.step(dt);  // the draw list is collected in its drawing phase
        else if (!drawn_once_) engine.step(0);
        if (engine.quit_requested()) return 0;
        if (audio_ && audio_->failure()) return fail(*audio_->failure());
        if (auto broken = engine.assets().failure()) return fail(*broken);  // met in this frame's scene load or code
        if (!capture_->fresh) capture_->list = sdl::collect_draw_list(engine);
        if (audio_backend().muted()) sdl::add_mute_sign(capture_->list);
        double stepped = seconds_now();
        const sdl::DrawList& list = capture_->list;
        if (list.advert && !advert_up_) pointer_->cancel();
        advert_up_ = list.advert;

        if (gl_lost_at_ >= 0) {
            // No GL call till the context is back, or replaced by the rasteriser.
            if (!gl_back_ && seconds_now() - gl_lost_at_ <= kGlPatience) return std::nullopt;
            const bool raster = !gl_back_;
            gl_lost_at_ = -1;
            gl_back_ = false;
            if (auto err = rebuild_painter(raster)) return err;
        }
        if (capture_->scan) {  // a scene came in: load its pictures ahead
            scene_->textures().request(sdl::scene_sprites(engine));
            capture_->scan = false;
        }
        const bool arrived = scene_->textures().poll();
        if (arrived) redraw_ = true;
        // A page's first frame is drawn in a task after the one that took its pictures
        // in (a big picture's copy is a long task of its own on a slow phone).
        if (host::kShortTasks && arrived && !drawn_once_ && !first_deferred_) {
            first_deferred_ = true;
            return std::nullopt;
        }

        bool shoot = options_.screenshot && engine.time() + 1e-9 >= options_.screenshot_at;
        const std::uint64_t look = sdl::look_of(list);
        const bool held = pointer_->held();
        bool drawn = false;
        // While only slow motion moves and nothing sounds, the host need not run every
        // frame either, nor mix silence.
        const bool sounding = audio_ && audio_->sounding();
        host::set_calm(redraw_ || sounding ? 0 : pacer_.calm_interval(now, held));
        // A picture drawn near its place while it moved goes back to it once it stops.
        const bool settle = scene_->settling() && look == drawn_look_;
        if (pacer_.wants(now, held, shoot || redraw_ || settle || !drawn_once_, look)) {
            // The first frame and a screenshot wait for every picture; later frames
            // leave out one still decoding and draw again when it arrives.
            if (!drawn_once_) timing_.mark("first draw starts");
            if (auto err = scene_->draw_changes(list, shoot || !drawn_once_)) return fail(*err);
            if (scene_->waiting()) {
                first_deferred_ = false;
                return std::nullopt;
            }
            if (!drawn_once_) timing_.mark("first draw done");
            if (shoot) {
                if (auto err = painter_->save_png(*options_.screenshot)) return fail(*err);
                return 0;
            }
            painter_->present();
            pacer_.presented(now, look, scene_->last_redrawn_share());
            drawn_look_ = look;
            timing_.first_present();
            if (!drawn_once_) {
                set_icon();
                host::first_frame_shown();
            }
            drawn_once_ = true;
            redraw_ = false;
            drawn = true;
        }
        timing_.frame(drawn, seconds_now() - frame_start_, stepped - frame_start_, scene_->last_redrawn_share(),
                      scene_->textures());
        poll_audio(seconds_now());  // a sound asked for in this frame need not wait for the next
        return std::nullopt;
    }

    void poll_audio(double now) {
        if (!audio_) return;
        const bool reopening = audio_->sounding() && !audio_->device_open();
        if (auto warning = audio_->tick(now)) print_error("warning: " + *warning);
        if (timing_.on() && reopening && audio_->device_open())
            std::fprintf(stderr, "shapeplay: timing: the sound device opened again in %.1f ms; its sound started %.1f ms "
                                 "after it was asked for\n", audio_->last_open_ms(), audio_->last_reopen_ms());
    }

private:
    void shut_down() {
        if (host::kThreads && engine_job_.valid()) engine_job_.wait();  // a start that failed in SDL's step
        if (platform_) finish_audio(true);  // never quit SDL under the device search
        if (capture_ && platform_) platform_->engine().remove_system(capture_.get());
        if (trace_ && platform_) platform_->engine().set_trace(nullptr);
        if (trace_) host::set_inspector(nullptr);
        host::watch_page({});
        capture_.reset();
        pointer_.reset();
        set_url_opener(nullptr);
        platform_.reset();  // the scene's sources go before the sound player
        set_audio_backend(nullptr);
        audio_.reset();
        scene_.reset();
        loader_.reset();
        painter_.reset();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (sdl_up_) SDL_Quit();
        sdl_up_ = false;
    }

    WindowOptions options_;
    TimingLog timing_;
    Step step_ = Step::Sdl;
    int warmed_ = 0;  // the painter's warm-up steps run so far
    std::unique_ptr<AssetsAhead> ahead_;  // the first scenes' entries, read a slice at a time
    std::unique_ptr<SceneBuild> first_build_;  // the first scene, built a slice at a time
    bool screen_set_ = false;
    bool first_deferred_ = false;  // the first frame left for the task after its pictures came
    std::future<std::optional<std::string>> engine_job_;  // make_platform()
    std::unique_ptr<sdl::FontCheck> font_check_;          // from the Font step to the next
    int window_w_ = 0, window_h_ = 0;  // the size the window opens at
    screen::Viewport first_screen_{};
    bool sdl_up_ = false;
    std::unique_ptr<Platform> platform_;
    struct AudioOpen {
        bool ok = false;
        std::string why;
    };
    std::future<AudioOpen> audio_job_;
    sdl::PendingAudio pending_audio_;
    std::unique_ptr<sdl::SdlAudio> audio_;
    std::shared_ptr<sdl::PictureLoader> loader_;
    sdl::SdlUrlOpener url_opener_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<sdl::Painter> painter_;
    std::unique_ptr<sdl::SceneRenderer> scene_;
    std::unique_ptr<sdl::PointerEvents> pointer_;
    std::unique_ptr<DrawCapture> capture_;
    double interval_ = 1.0 / 60;
    bool running_ = true;
    bool paused_ = false;
    bool window_paused_ = false;
    bool page_hidden_ = false;
    double gl_lost_at_ = -1;  // when the GL context was lost (seconds), or -1
    bool gl_back_ = false;    // ...and it has come back
    bool redraw_ = true;
    std::uint64_t drawn_look_ = 0;
    sdl::FramePacer pacer_;
    bool advert_up_ = false;
    std::unique_ptr<PrintedTrace> trace_;
    bool audio_started_ = false;
    bool hand_over_ = false;  // the real player is there: the kept sounds go to it next frame
    double frame_start_ = 0;
    bool drawn_once_ = false;
};

}  // namespace

int run_window(const WindowOptions& options) {
    // On the heap: a web page's frames go on after this function has gone.
    auto app = std::make_shared<WindowApp>(options);
    // SDL's own start comes first here; the desktop then runs the other steps at once,
    // a page one per task of its frame loop.
    if (std::optional<int> failed = app->start_step()) return *failed;
    if (!host::kShortTasks)
        while (!app->started())
            if (std::optional<int> failed = app->start_step()) return *failed;
    host::hurry(app->hurried());
    const double interval = app->frame_interval();
    WindowApp* raw = app.get();
    return host::run_frames(
        [app]() mutable -> std::optional<int> {
            std::optional<int> status;
            if (host::kShortTasks) {
                // Here no main() is on the stack to catch what a frame throws.
                try {
                    status = app->started() ? app->frame() : app->start_step();
                } catch (const std::bad_alloc& e) {
                    print_error(out_of_memory_message(e));
                    status = 1;
                } catch (const std::exception& e) {
                    print_error(e.what());
                    status = 1;
                }
            } else {
                status = app->frame();
            }
            if (status) app.reset();  // the window closes before the process goes on
            else host::hurry(app->hurried());
            return status;
        },
        [raw](double seconds) { return raw->rest(seconds); }, interval);
}

}  // namespace sp
