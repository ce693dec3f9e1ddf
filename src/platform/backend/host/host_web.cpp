#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

#include "platform/backend/host/host.h"

// The page (web/shell.js) and the game talk through these few calls.
namespace {
bool g_may_play = false;
bool g_files_complete = false;
bool g_away = false;
sp::host::Inspector g_inspector;
std::string g_answer;
sp::host::Frame* g_frame = nullptr;

void run_one_frame() {
    if (!g_frame) return;
    if (std::optional<int> status = (*g_frame)()) {
        emscripten_cancel_main_loop();
        delete g_frame;
        g_frame = nullptr;
        sp::host::game_over(*status);
    }
}
}  // namespace

extern "C" {
// The first touch: sound is unlocked, the game's clock may run.
EMSCRIPTEN_KEEPALIVE void shapeplay_play() { g_may_play = true; }
// Every file of the site's asset list is in the game's file system.
EMSCRIPTEN_KEEPALIVE void shapeplay_files_complete() { g_files_complete = true; }
// The page is turned to portrait (1) or back (0).
EMSCRIPTEN_KEEPALIVE void shapeplay_set_away(int away) { g_away = away != 0; }
// Test mode: where an object is, as JSON text (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* shapeplay_where(const char* query) {
    g_answer = g_inspector ? g_inspector(query ? query : "") : "null";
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
void set_inspector(Inspector inspector) { g_inspector = std::move(inspector); }

void first_frame_shown() {
    EM_ASM({ if (Module.onFirstFrame) Module.onFirstFrame(); });
}

void game_over(int status) {
    EM_ASM({ if (Module.onGameOver) Module.onGameOver($0); }, status);
}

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
