#include "platform/core/json_text.h"

#include <stdexcept>

namespace sp {

namespace {

// The deepest nesting of lists and objects in text, counted outside strings (for text
// that is not JSON the parser's error comes next anyway).
bool nests_deeper(const std::string& text, int max_depth) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

nlohmann::json parse_json_text(const std::string& text, int max_depth) {
    // Counted before parsing: the parser's own depth callback costs time that grows
    // with the square of a long list's length.
    if (nests_deeper(text, max_depth))
        throw std::runtime_error("lists and objects are nested deeper than " + std::to_string(max_depth) + " levels");
    return nlohmann::json::parse(text);
}

}  // namespace sp
