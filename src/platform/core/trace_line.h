#pragma once
// Trace events as text: one JSON object a line, the way the script runner prints them
// and the window prints them with --trace.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace sp {

// Rounded to five places, so that 6.1f prints as 6.1, not 6.099999904632568; whole
// numbers print without a fraction ("t":0, [0,6.1,0]).
nlohmann::json trace_number(double v);

// {"frame":F,"t":T,"event":...} then the event's other fields, in reading order.
std::string trace_line(std::uint64_t frame, double t, const nlohmann::json& event);

}  // namespace sp
