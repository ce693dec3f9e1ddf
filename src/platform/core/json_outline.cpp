#include "platform/core/json_outline.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace sp {

namespace {

struct Invalid {};  // not JSON: unwinds to outline_json

class Scanner {
public:
    Scanner(std::string_view text, int max_depth) : t_(text), max_depth_(max_depth) {}

    std::optional<std::string> run(JsonOutline& out) {
        try {
            // The parser skips a byte order mark at the start.
            if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
            space();
            out.object = peek() == '{';
            value(0, out.object ? &out.members : nullptr);
            space();
            // The parser takes a NUL byte for the end of the text.
            if (i_ != t_.size() && t_[i_] != '\0') throw Invalid{};
        } catch (const Invalid&) {
            if (!error_) error_ = "not valid JSON";
        }
        return error_;
    }

private:
    // One object's keys, to find one held twice: a list while small, a set beyond.
    struct Level {
        bool array = false;
        std::string_view last_key;
        std::vector<std::string_view> keys;
        std::unordered_set<std::string_view> set;
    };
    static constexpr std::size_t kListedKeys = 16;

    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
    void space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
    }
    void expect(char c) {
        if (peek() != c) throw Invalid{};
        ++i_;
    }

    // record: where to put the members of this value when it is an object (depth 0 and 1).
    void value(int depth, std::vector<JsonMember>* record) {
        switch (peek()) {
            case '{': object(depth + 1, record); break;
            case '[': array(depth + 1); break;
            case '"': string(nullptr); break;
            case 't': word("true"); break;
            case 'f': word("false"); break;
            case 'n': word("null"); break;
            default: number(); break;
        }
    }

    void deeper(int depth) {
        if (depth > max_depth_) {
            error_ = "lists and objects are nested deeper than " + std::to_string(max_depth_) + " levels";
            throw Invalid{};
        }
        if (levels_.size() < static_cast<std::size_t>(depth)) levels_.resize(static_cast<std::size_t>(depth));
    }

    void object(int depth, std::vector<JsonMember>* record) {
        deeper(depth);
        Level& l = levels_[static_cast<std::size_t>(depth) - 1];
        l.array = false;
        l.last_key = {};
        l.keys.clear();
        l.set.clear();
        ++i_;
        space();
        if (peek() == '}') {
            ++i_;
            return;
        }
        for (;;) {
            if (peek() != '"') throw Invalid{};
            std::string_view key;
            string(&key);
            add_key(depth, key);
            space();
            expect(':');
            space();
            JsonMember* m = nullptr;
            if (record) {
                m = &record->emplace_back();
                m->key = std::string(key);
                m->kind = peek();
                m->value.begin = i_;
            }
            // Only the top object's members have their members recorded.
            value(depth, m && depth == 1 && m->kind == '{' ? &m->members : nullptr);
            if (m) m->value.end = i_;
            space();
            if (peek() == ',') {
                ++i_;
                space();
                continue;
            }
            expect('}');
            return;
        }
    }

    void add_key(int depth, std::string_view key) {
        Level& l = levels_[static_cast<std::size_t>(depth) - 1];
        bool twice = false;
        if (!l.set.empty()) {
            twice = !l.set.insert(key).second;
        } else {
            for (std::string_view k : l.keys) twice = twice || k == key;
            if (!twice && l.keys.size() + 1 > kListedKeys) {
                l.set.insert(l.keys.begin(), l.keys.end());
                l.set.insert(key);
            }
        }
        if (twice) {
            std::string_view owner;
            bool found = false;
            for (std::size_t i = static_cast<std::size_t>(depth) - 1; !found && i-- > 0;)
                if (!levels_[i].array) owner = levels_[i].last_key, found = true;
            error_ = (found ? "\"" + std::string(owner) + "\"" : std::string("the file")) + " holds \"" +
                     std::string(key) + "\" twice";
            throw Invalid{};
        }
        l.keys.push_back(key);
        l.last_key = key;
    }

    void array(int depth) {
        deeper(depth);
        levels_[static_cast<std::size_t>(depth) - 1].array = true;
        ++i_;
        space();
        if (peek() == ']') {
            ++i_;
            return;
        }
        for (;;) {
            value(depth, nullptr);
            space();
            if (peek() == ',') {
                ++i_;
                space();
                continue;
            }
            expect(']');
            return;
        }
    }

    void word(std::string_view w) {
        if (t_.substr(i_, w.size()) != w) throw Invalid{};
        i_ += w.size();
    }

    bool digit() const { return peek() >= '0' && peek() <= '9'; }
    void digits() {
        if (!digit()) throw Invalid{};
        while (digit()) ++i_;
    }
    void number() {
        const std::size_t start = i_;
        bool exponent = false;
        if (peek() == '-') ++i_;
        if (peek() == '0') ++i_;
        else digits();
        if (peek() == '.') {
            ++i_;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            exponent = true;
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            digits();
        }
        // The parser refuses a number beyond a double's range; only an exponent or
        // hundreds of digits reach it.
        if ((exponent || i_ - start > 300) && !std::isfinite(std::strtod(std::string(t_.substr(start, i_ - start)).c_str(), nullptr)))
            throw Invalid{};
    }

    unsigned hex4() {
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = peek();
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else throw Invalid{};
            ++i_;
        }
        return v;
    }

    // Byte c continues a UTF-8 sequence within [lo, hi].
    void continuation(unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        const auto c = static_cast<unsigned char>(peek());
        if (i_ >= t_.size() || c < lo || c > hi) throw Invalid{};
        ++i_;
    }

    // A text, checked as the parser checks it (escapes, paired surrogates, UTF-8 as
    // RFC 3629 has it). key: set to the text unescaped (a view of the file when it
    // holds no escape).
    void string(std::string_view* key) {
        ++i_;
        const std::size_t start = i_;
        bool escaped = false;
        for (;;) {
            if (i_ >= t_.size()) throw Invalid{};
            const auto c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') break;
            if (c < 0x20) throw Invalid{};
            if (c == '\\') {
                escaped = true;
                ++i_;
                const char e = peek();
                ++i_;
                if (e == 'u') {
                    const unsigned u = hex4();
                    if (u >= 0xDC00 && u <= 0xDFFF) throw Invalid{};
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        expect('\\');
                        expect('u');
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) throw Invalid{};
                    }
                } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                           e != 't') {
                    throw Invalid{};
                }
                continue;
            }
            ++i_;
            if (c < 0x80) continue;
            if (c >= 0xC2 && c <= 0xDF) {
                continuation();
            } else if (c == 0xE0) {
                continuation(0xA0), continuation();
            } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
                continuation(), continuation();
            } else if (c == 0xED) {
                continuation(0x80, 0x9F), continuation();
            } else if (c == 0xF0) {
                continuation(0x90), continuation(), continuation();
            } else if (c >= 0xF1 && c <= 0xF3) {
                continuation(), continuation(), continuation();
            } else if (c == 0xF4) {
                continuation(0x80, 0x8F), continuation(), continuation();
            } else {
                throw Invalid{};
            }
        }
        const std::string_view raw = t_.substr(start, i_ - start);
        ++i_;
        if (!key) return;
        if (!escaped) {
            *key = raw;
            return;
        }
        // Rare in these files: the parser itself unescapes it.
        const std::string_view quoted = t_.substr(start - 1, raw.size() + 2);
        *key = unescaped_.emplace_back(nlohmann::json::parse(quoted).get<std::string>());
    }

    std::string_view t_;
    std::size_t i_ = 0;
    int max_depth_;
    std::vector<Level> levels_;
    std::deque<std::string> unescaped_;
    std::optional<std::string> error_;
};

}  // namespace

std::optional<std::string> outline_json(std::string_view text, int max_depth, JsonOutline& out) {
    out = {};
    auto err = Scanner(text, max_depth).run(out);
    if (err) out = {};
    return err;
}

}  // namespace sp
