#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/backend/host/host.h"

namespace sp::host {
namespace {
double g_calm = 0;  // seconds between frames while only slow motion moves, or 0
}

int run_frames(Frame frame, Rest rest, double interval) {
    using clock = std::chrono::steady_clock;
    const auto slot = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval));
    auto deadline = clock::now() + slot;
    for (;;) {
        if (std::optional<int> status = frame()) return *status;
        // Vsync paces a drawn frame already; a skipped one (or no vsync) rests until
        // its slot ends, or until input wakes it (the slot's end then stands). A late
        // frame starts the next slot from now. A calm game takes longer slots, and input
        // ends a long one.
        const auto step = g_calm > interval
                              ? std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(g_calm))
                              : slot;
        auto end = clock::now();
        if (end < deadline) {
            if (!rest(std::chrono::duration<double>(deadline - end).count())) deadline += step;
            else deadline = std::min(deadline, clock::now() + slot);
        } else {
            deadline = std::max(deadline + step, end);
        }
    }
}

void set_calm(double seconds) { g_calm = seconds; }
void hurry(bool) {}
bool may_play() { return true; }
bool files_complete() { return true; }
void files_wanted() {}
bool page_away() { return false; }
bool touch_cancelled(long long) { return false; }
void watch_page(PageEvents) {}
void fresh_canvas() {}
bool put_pixels(const void*, int, int, int, int, int, int, int) { return false; }
void ready_canvas() {}
void set_inspector(Inspector) {}
void first_frame_shown() {}
void game_over(int) {}
std::optional<PageSize> page_size() { return std::nullopt; }
void cap_pixel_ratio(double) {}

void trace_line(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace sp::host
