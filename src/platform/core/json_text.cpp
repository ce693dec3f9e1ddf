#include "platform/core/json_text.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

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

// Finds the first object that holds one key twice (where the parser would silently
// keep the last).
class RepeatedKeys : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<std::string> found;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        open_.push_back({false, {}});
        return true;
    }
    bool key(string_t& k) override {
        Level& l = open_.back();
        if (!l.keys.insert(k).second) {
            const std::string in = owner_key();
            found = (in.empty() ? std::string("the file") : "\"" + in + "\"") + " holds \"" + k + "\" twice";
            return false;
        }
        l.last_key = k;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        open_.push_back({true, {}});
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Level {
        bool array;
        std::set<std::string> keys;
        std::string last_key;
    };
    bool value() { return true; }
    bool close() {
        open_.pop_back();
        return true;
    }
    // The key under which the innermost object lies (through any lists).
    std::string owner_key() const {
        for (std::size_t i = open_.size() - 1; i-- > 0;)
            if (!open_[i].array) return open_[i].last_key;
        return {};
    }
    std::vector<Level> open_;
};

}  // namespace

nlohmann::json parse_json_text(const std::string& text, int max_depth) {
    // Counted before parsing: the parser's own depth callback costs time that grows
    // with the square of a long list's length.
    if (nests_deeper(text, max_depth))
        throw std::runtime_error("lists and objects are nested deeper than " + std::to_string(max_depth) + " levels");
    RepeatedKeys repeated;
    nlohmann::json::sax_parse(text, &repeated);
    if (repeated.found) throw std::runtime_error(*repeated.found);
    return nlohmann::json::parse(text);
}

}  // namespace sp
