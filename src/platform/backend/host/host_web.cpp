#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/backend/host/host.h"

// The page (web/shell.js) and the game talk through these few calls.
namespace {
bool g_may_play = false;
bool g_files_complete = false;
bool g_away = false;
sp::host::Inspector g_inspector;
std::string g_answer;
sp::host::Frame* g_frame = nullptr;
sp::host::PageEvents g_page;
std::vector<long long> g_cancelled;  // fingers whose touch the browser cancelled
int g_calm_ms = 0;                   // frames by timer this far apart, or 0: animation frames
bool g_hurry = false;                // frames by posted task, one after the other
bool g_looping = false;              // the main loop runs: its timing may be set

void apply_timing() {
    if (!g_looping) return;
    if (g_hurry) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    else if (g_calm_ms > 0) emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, g_calm_ms);
    else emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

void run_one_frame() {
    if (!g_frame) return;
    if (!g_looping) {  // the loop's first frame: a timing asked for before it takes effect now
        g_looping = true;
        if (g_hurry) apply_timing();
    }
    if (std::optional<int> status = (*g_frame)()) {
        emscripten_cancel_main_loop();
        g_looping = false;
        delete g_frame;
        g_frame = nullptr;
        sp::host::game_over(*status);
    }
}
// The page's own events, heard before SDL's (capture on the window) or where SDL does
// not listen at all.
EM_JS(void, watch_page_js, (), {
  var call = function(name, arg) { var f = Module['_shapeplay_' + name]; if (f) f(arg); };
  // Hidden means silent at once: a hidden tab runs no animation frames, and SDL's
  // audio would play its buffers on. The game's channels pause too (in C), so the
  // clip resumes where it was.
  var hidden = false, resume = false;
  var audio = function() { return Module['SDL2'] && Module['SDL2'].audioContext; };
  var setHidden = function(h) {
    if (h === hidden) return;
    hidden = h;
    var a = audio();
    if (h) {
      resume = !!a && a.state === 'running';
      if (resume) a.suspend();
    } else if (resume && a) {
      resume = false;
      a.resume();
    }
    call('page_hidden', h ? 1 : 0);
  };
  document.addEventListener('visibilitychange', function() { setHidden(document.visibilityState === 'hidden'); });
  window.addEventListener('pagehide', function() { setHidden(true); });
  window.addEventListener('pageshow', function() { setHidden(document.visibilityState === 'hidden'); });
  // Calm frames come by timer: the first touch, click or key brings animation frames
  // back at once, so that its answer is not late.
  ['pointerdown', 'touchstart', 'mousedown', 'keydown', 'wheel'].forEach(function(type) {
    window.addEventListener(type, function() { call('wake', 0); }, { capture: true, passive: true });
  });
  // SDL turns a cancelled touch into a lift: mark it first.
  window.addEventListener('touchcancel', function(e) {
    if (e.target !== Module['canvas']) return;  // SDL hears only the canvas's touches
    for (var i = 0; i < e.changedTouches.length; i++) call('touch_cancel', e.changedTouches[i].identifier);
  }, { capture: true, passive: true });
  // SDL asks to cancel every touch start and end; one the browser has made uncancellable
  // (a scroll or zoom under way) is not asked, so the console stays quiet.
  ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
    window.addEventListener(type, function(e) {
      if (!e.cancelable) e.preventDefault = function() {};
    }, { capture: true, passive: true });
  });
  // Without preventDefault the browser never gives a lost context back.
  Module['shapeplayWatchCanvas'] = function(canvas) {
    canvas.addEventListener('webglcontextlost', function(e) { e.preventDefault(); call('gl_lost', 0); });
    canvas.addEventListener('webglcontextrestored', function() { call('gl_restored', 0); });
  };
  Module['shapeplayWatchCanvas'](Module['canvas']);
});

// A calm game plays no sound: its audio context is suspended meanwhile, since a running
// one mixes silence all the while (in the page and in the browser's audio process).
// Calm ends with any touch (inside it, where a browser allows a resume) or sound.
EM_JS(void, quiet_js, (int quiet), {
  var a = Module['SDL2'] && Module['SDL2'].audioContext;
  if (!a) return;
  if (quiet) {
    // A resume still under way counts as running: calm may come back within a frame.
    if (Module['shapeplayQuiet'] || document.visibilityState === 'hidden' ||
        !(a.state === 'running' || Module['shapeplayWaking'])) return;
    Module['shapeplayQuiet'] = true;
    a.suspend();
  } else if (Module['shapeplayQuiet']) {
    Module['shapeplayQuiet'] = false;
    Module['shapeplayWaking'] = true;
    var woken = function() { Module['shapeplayWaking'] = false; };
    a.resume().then(woken, woken);
  }
});

// The same element again (id, attributes), with no context yet.
EM_JS(void, fresh_canvas_js, (), {
  var old = Module['canvas'];
  var fresh = old.cloneNode(false);
  old.parentNode.replaceChild(fresh, old);
  Module['canvas'] = fresh;
  if (Module['shapeplayWatchCanvas']) Module['shapeplayWatchCanvas'](fresh);
});
}  // namespace

extern "C" {
// In web/host_library.js.
void shapeplay_forget_gl_objects();
void shapeplay_put_pixels(const void* pixels, int pitch, int w, int h, int x, int y, int rw, int rh);
void shapeplay_ready_canvas();

EMSCRIPTEN_KEEPALIVE void shapeplay_wake(int) { sp::host::set_calm(0); }
EMSCRIPTEN_KEEPALIVE void shapeplay_page_hidden(int hidden) {
    if (g_page.hidden) g_page.hidden(hidden != 0);
}
EMSCRIPTEN_KEEPALIVE void shapeplay_touch_cancel(int finger) {
    if (g_cancelled.size() >= 16) g_cancelled.erase(g_cancelled.begin());  // marks SDL never asked about
    g_cancelled.push_back(finger);
}
EMSCRIPTEN_KEEPALIVE void shapeplay_gl_lost(int) {
    shapeplay_forget_gl_objects();
    if (g_page.gl_lost) g_page.gl_lost();
}
EMSCRIPTEN_KEEPALIVE void shapeplay_gl_restored(int) {
    if (g_page.gl_restored) g_page.gl_restored();
}
// The first touch: sound is unlocked, the game's clock may run.
EMSCRIPTEN_KEEPALIVE void shapeplay_play() { g_may_play = true; }
// Every file of the site's asset list is in the game's file system.
EMSCRIPTEN_KEEPALIVE void shapeplay_files_complete() { g_files_complete = true; }
// The page is turned to portrait (1) or back (0).
EMSCRIPTEN_KEEPALIVE void shapeplay_set_away(int away) { g_away = away != 0; }
// Test mode: where an object is, as JSON text (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* shapeplay_where(const char* query) {
    g_answer = g_inspector ? g_inspector(query ? query : "") : R"({"t":-1,"error":"the game is still starting"})";
    return g_answer.c_str();
}
}

namespace sp::host {

int run_frames(Frame frame, Rest, double) {
    g_frame = new Frame(std::move(frame));
    // 0: the browser's animation frames pace the game; true: main() returns no further.
    emscripten_set_main_loop(run_one_frame, 0, true);
    return 0;
}

void set_calm(double seconds) {
    const int ms = seconds > 0 ? static_cast<int>(seconds * 1000 + 0.5) : 0;
    if (ms == g_calm_ms || !g_frame) return;
    g_calm_ms = ms;
    apply_timing();
    quiet_js(ms > 0 ? 1 : 0);
}

void hurry(bool on) {
    const bool was = g_hurry;
    g_hurry = on;
    // Set again at every call while on: SDL sets the loop's timing itself when it
    // makes a GL context (its swap interval: animation frames).
    if (on || was) apply_timing();
}

bool may_play() { return g_may_play; }
bool files_complete() { return g_files_complete; }

void files_wanted() {
    // The gate asks every frame while it holds; the page needs telling once.
    static bool told = false;
    if (told) return;
    told = true;
    EM_ASM({ if (Module.onFilesWanted) Module.onFilesWanted(); });
}
bool page_away() { return g_away; }
bool touch_cancelled(long long finger) {
    auto it = std::find(g_cancelled.begin(), g_cancelled.end(), finger);
    if (it == g_cancelled.end()) return false;
    g_cancelled.erase(it);
    return true;
}

void watch_page(PageEvents events) {
    static bool listening = false;
    g_page = std::move(events);
    if (!listening) watch_page_js();
    listening = true;
}

void fresh_canvas() { fresh_canvas_js(); }

bool put_pixels(const void* pixels, int pitch, int w, int h, int x, int y, int rw, int rh) {
    shapeplay_put_pixels(pixels, pitch, w, h, x, y, rw, rh);
    return true;
}

void ready_canvas() { shapeplay_ready_canvas(); }

void set_inspector(Inspector inspector) { g_inspector = std::move(inspector); }

void first_frame_shown() {
    EM_ASM({ if (Module.onFirstFrame) Module.onFirstFrame(); });
}

void game_over(int status) {
    EM_ASM({ if (Module.onGameOver) Module.onGameOver($0); }, status);
}

void cap_pixel_ratio(double most) { EM_ASM({ Module['shapeplayPixelCap'] = $0; }, most); }

std::optional<PageSize> page_size() {
    double w = 0, h = 0;
    if (emscripten_get_element_css_size("#canvas", &w, &h) != EMSCRIPTEN_RESULT_SUCCESS || w < 1 || h < 1)
        return std::nullopt;
    return PageSize{static_cast<int>(w), static_cast<int>(h), emscripten_get_device_pixel_ratio()};
}

void trace_line(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace sp::host
