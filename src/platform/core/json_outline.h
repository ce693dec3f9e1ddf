#pragma once
// Where the parts of a big JSON file lie, without building it: the file is checked
// whole (the grammar, UTF-8 in its texts, how deep it nests, no object holding a key
// twice) in one pass that allocates little, and the members of its top object, and of
// those members that are objects, are recorded as spans of the text. Each part can then
// be parsed on its own when it is needed (the asset manifest's entries).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sp {

struct JsonSpan {
    std::size_t begin = 0, end = 0;  // [begin, end) in the text
    std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
};

struct JsonMember {
    std::string key;  // unescaped
    JsonSpan value;
    char kind = 0;                    // the value's first character: '{', '[', '"', 't', 'f', 'n', or a number's
    std::vector<JsonMember> members;  // a top member that is an object: its members (their own left empty)
};

struct JsonOutline {
    bool object = false;              // the top value is an object...
    std::vector<JsonMember> members;  // ...holding these, in the file's order
};

// Checks text as parse_json_text would and outlines it; on failure the error is what
// parse_json_text throws ("lists and objects are nested deeper than 100 levels",
// "\"sprites\" holds \"bg/menu\" twice"), or "not valid JSON".
std::optional<std::string> outline_json(std::string_view text, int max_depth, JsonOutline& out);

}  // namespace sp
