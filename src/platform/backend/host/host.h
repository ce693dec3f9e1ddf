#pragma once
// What the program's host gives the window: a desktop process, or a web page. The
// window backend is written once against this; host_desktop.cpp and host_web.cpp
// are the two hosts, and the build links one of them.
#include <functional>
#include <optional>
#include <string>

namespace sp::host {

// Whether this host can start threads (a web page without shared memory cannot).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif

// A web page: main-thread work goes in short tasks, since a long one holds up the
// page's touches and paint (the game's start runs a step per task). The desktop runs
// its start in one go.
#if defined(__EMSCRIPTEN__)
inline constexpr bool kShortTasks = true;
#else
inline constexpr bool kShortTasks = false;
#endif

// A web page: its window's pixels reach the screen only through put_pixels().
#if defined(__EMSCRIPTEN__)
inline constexpr bool kPutsPixels = true;
#else
inline constexpr bool kPutsPixels = false;
#endif

// One frame: the exit status to stop with, or nothing to go on.
using Frame = std::function<std::optional<int>()>;
// Waits up to this many seconds between frames; true when input came first (the next
// frame then starts at once). Called only between frames that have not ended.
using Rest = std::function<bool(double seconds)>;

// Runs frames at the display's pace. The desktop loops here, resting out what each
// frame leaves of its interval (seconds), and returns the status. A web page runs a
// frame per animation frame of the browser (it never rests) and this never returns:
// keep everything the frame uses off the stack.
int run_frames(Frame frame, Rest rest, double interval);

// Nothing moves but slow ambient motion, drawn every `seconds`: a web page then runs a
// frame by timer at that pace instead of on every animation frame (which costs the
// browser a frame of work each), until any input or set_calm(0); the desktop rests
// that long between frames, until input.
void set_calm(double seconds);

// While on, a web page runs the next frame as soon as the browser has had its turn (a
// posted task), not at its next animation frame: the start's steps and the first
// frame's uploads go back to back, each in a task of its own. The desktop never waits
// for a frame it has not drawn.
void hurry(bool on);

// False while a web page waits for its first touch, which is also what lets it play
// sound: the game holds its clock till then, so no clip of the first screen is lost.
bool may_play();

// False while a web page still fetches the files that later scenes need.
bool files_complete();

// A scene load is held until files_complete(): the page shows that the game is coming.
void files_wanted();

// The engine's load gate: a scene loads once every file is here.
inline bool load_may_run() {
    if (files_complete()) return true;
    files_wanted();
    return false;
}

// True while a web page asks the game to wait (it is turned to portrait, where it
// shows a picture asking to turn it back).
bool page_away();

// The first frame is on the screen (the page takes its loading picture away).
void first_frame_shown();

// The game has ended with this status (the page offers to start again).
void game_over(int status);

// The size a web page gives the game (its canvas, in CSS pixels) and the device's
// pixels per CSS pixel; nothing on the desktop, where the window picks its size.
struct PageSize {
    int w = 0, h = 0;
    double pixel_ratio = 1;
};
std::optional<PageSize> page_size();
// The most device pixels per CSS pixel the page's canvas is given from now on (the
// window opened after this call sizes itself by it); nothing on the desktop.
void cap_pixel_ratio(double most);

// True (once) when the browser cancelled this finger's touch rather than the finger
// lifting: SDL reports both as a lift. The desktop never cancels.
bool touch_cancelled(long long finger);

// What the page tells the window the moment it happens (a hidden page runs no frames,
// so a frame would hear of it too late). Unset members are not called.
struct PageEvents {
    std::function<void(bool hidden)> hidden;  // the page was hidden, or shown again
    std::function<void()> gl_lost;            // the canvas's WebGL context is gone
    std::function<void()> gl_restored;        // ...and back, empty: rebuild every GL object
};
// Starts telling; call once the window is open. The desktop tells nothing this way.
void watch_page(PageEvents events);

// Puts the rectangle (x, y, rw, rh) of a w x h picture of 32-bit pixels (R, G, B, 255 in
// memory order: opaque) on a web page's 2D canvas, and nothing else:
// SDL would put the whole picture every frame. False where the host does not (the
// desktop: SDL's window surface is the way there).
bool put_pixels(const void* pixels, int pitch, int w, int h, int x, int y, int rw, int rh);

// Readies the page's canvas for put_pixels (its 2D context, and its pixels, in the
// page's own colour until the first frame), so that the first frame's put is only a
// copy: each is a task of a phone's main thread. The desktop has nothing to ready.
void ready_canvas();

// Puts a new canvas in place of the game's: one that ever had a WebGL context can never
// draw in 2D, which the game's own rasteriser needs. Make the window again after this.
void fresh_canvas();

// A web page in test mode (?trace) asks where an object is; the answer is JSON text.
// The desktop has no one to ask.
using Inspector = std::function<std::string(const std::string& query)>;
void set_inspector(Inspector inspector);

// Where trace lines go: standard output, which a web page shows in its console.
void trace_line(const std::string& line);

}  // namespace sp::host
