#include "platform/core/activity.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

namespace sp {
namespace {

struct Entry {
    const char* what = nullptr;
    char name[200] = {};
};

constexpr int kDeepest = 16;
thread_local Entry t_stack[kDeepest];
thread_local int t_depth = 0;
// The innermost activity an exception left on this thread, until work goes on.
thread_local int t_unwound_depth = 0;

std::mutex g_mutex;
Entry g_interrupted;  // the latest one an exception left, on any thread

void describe(const Entry& e, char* out, std::size_t size) {
    std::snprintf(out, size, "while %s%s%s", e.what, e.name[0] ? " " : "", e.name);
}

}  // namespace

Doing::Doing(const char* what, std::string_view name) noexcept : depth_(t_depth), exceptions_(std::uncaught_exceptions()) {
    t_unwound_depth = 0;
    if (t_depth < kDeepest) {
        Entry& e = t_stack[t_depth];
        e.what = what;
        const std::size_t n = std::min(name.size(), sizeof e.name - 1);
        std::memcpy(e.name, name.data(), n);
        e.name[n] = '\0';
    }
    ++t_depth;
}

Doing::~Doing() {
    const bool unwinding = std::uncaught_exceptions() > exceptions_;
    if (unwinding && depth_ < kDeepest && t_unwound_depth <= depth_) {
        // The first (innermost) scope this exception leaves; outer ones keep it.
        std::lock_guard lock(g_mutex);
        g_interrupted = t_stack[depth_];
    }
    t_unwound_depth = unwinding ? (t_unwound_depth ? t_unwound_depth : depth_ + 1) : 0;
    t_depth = depth_;
}

std::string doing_now() {
    char text[256] = {};
    {
        std::lock_guard lock(g_mutex);
        if (g_interrupted.what) describe(g_interrupted, text, sizeof text);
    }
    if (!text[0] && t_depth > 0 && t_depth <= kDeepest) describe(t_stack[t_depth - 1], text, sizeof text);
    return text;
}

std::string out_of_memory_message() {
    char text[400] = {};
    const std::string doing = doing_now();
    std::snprintf(text, sizeof text, "ran out of memory%s%s", doing.empty() ? "" : " ", doing.c_str());
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
        const std::size_t at = std::strlen(text);
        std::snprintf(text + at, sizeof text - at, " (the process may use at most %llu MB of address space)",
                      static_cast<unsigned long long>(lim.rlim_cur >> 20));
    }
    return text;
}

}  // namespace sp
