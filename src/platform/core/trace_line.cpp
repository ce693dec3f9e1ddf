/*
 * Formats a trace event as one line of JSON with shortened numbers.
 */
#include "platform/core/trace_line.h"

#include <cmath>

namespace sp {

nlohmann::json trace_number(double v) {
    double r = std::round(v * 100000.0) / 100000.0;
    // The limit keeps the cast within long long; NaN and infinities fail this test.
    if (r == std::floor(r) && std::abs(r) < 1e15) return nlohmann::json(static_cast<long long>(r));
    return nlohmann::json(r);
}

std::string trace_line(std::uint64_t frame, double t, const nlohmann::json& event) {
    // Keeps insertion order, unlike plain json.
    nlohmann::ordered_json o;
    o["frame"] = frame;
    o["t"] = trace_number(t);
    o["event"] = event.value("event", "");
    for (auto it = event.begin(); it != event.end(); ++it)
        if (it.key() != "event") o[it.key()] = it.value();
    // Invalid UTF-8 is replaced instead of throwing.
    return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sp
