#pragma once
// Parsing the game's JSON files with a limit on how deep lists and objects nest: a
// value nested many thousands deep parses, but copying or printing it later recurses
// and overflows the stack.
#include <string>

#include <nlohmann/json.hpp>

namespace sp {

// Far deeper than any scene or manifest needs, far shallower than the stack allows.
constexpr int kMaxJsonDepth = 100;

// Parses text; throws nlohmann::json::exception for bad JSON and std::runtime_error
// ("lists and objects are nested deeper than 100 levels") for too deep a value, and
// for an object holding one key twice ("\"sprites\" holds \"bg/menu\" twice").
nlohmann::json parse_json_text(const std::string& text, int max_depth = kMaxJsonDepth);

}  // namespace sp
