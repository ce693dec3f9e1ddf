/*
 * Builds the closing message of a run that ran out of memory: what was being done, if the
 * exception is an OutOfMemory, and the address space limit, if one is set.
 */
#include "platform/core/activity.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sp {

OutOfMemory::OutOfMemory(const char* what, std::string_view name, const char* ran_out) noexcept : ran_out_(ran_out) {
    // The length goes in as the precision because name need not end in a zero byte.
    const int n = static_cast<int>(std::min<std::size_t>(name.size(), 200));
    std::snprintf(text_, sizeof text_, "%s%s%.*s", what, n ? " " : "", n, name.data());
}

std::string memory_limit_note() {
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return {};
    char text[96];
    // Whole MB, rounded down: 125829120 bytes >> 20 gives 120.
    std::snprintf(text, sizeof text, " (the process may use at most %llu MB of address space)",
                  static_cast<unsigned long long>(lim.rlim_cur >> 20));
    return text;
}

std::string out_of_memory_message(const std::bad_alloc& e) {
    const auto* known = dynamic_cast<const OutOfMemory*>(&e);
    if (!known) return "ran out of memory" + memory_limit_note();
    return std::string("ran out of ") + known->ran_out() + " while " + known->what() + memory_limit_note();
}

}  // namespace sp
