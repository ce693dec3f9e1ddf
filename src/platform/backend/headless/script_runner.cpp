/*
 * Turns lines of text into calls on a HeadlessGame. run_script reads a line, split_command cuts it
 * into words, and run_command checks those words and acts on the game; the first failure ends the
 * run. Errors travel up as text through the error pointer, and run_script alone turns them into an
 * "error" event with the line number. Commands such as wait and frames advance the game, while
 * pointer commands only queue input for frames that run later, so a script has to follow a tap or
 * drag with one of those.
 */
#include "platform/backend/headless/script_runner.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/core/activity.h"
#include "platform/core/file_read.h"
#include "platform/core/reflection.h"
#include "platform/render/screen.h"

namespace sp::headless {

// Goes through the line once with two flags: in_quote is set between double quotes, have once a
// word has begun. Quotes may sit inside a word and are dropped, so set A.B "x y"z gives the words
// set, A.B and x yz.
std::optional<std::vector<std::string>> split_command(const std::string& line, std::string* error) {
    std::vector<std::string> words;
    std::string cur;
    bool in_quote = false, have = false;
    for (char c : line) {
        if (in_quote) {
            if (c == '"') in_quote = false;
            else cur += c;
        } else if (c == '"') {
            in_quote = true;
            // Set here rather than at the first character inside, so that "" still counts as a
            // word, an empty one, and a # right after a quote does not start a comment.
            have = true;
        } else if (c == '#' && !have) {
            // Leaves the loop, not the function: words finished before the # are kept and run.
            break;  // a comment starts a word; "OBJ/#N" keeps its '#'
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // Runs of blanks produce no empty words. Counting \r as a blank lets scripts with CRLF
            // line ends work.
            if (have) {
                words.push_back(cur);
                cur.clear();
                have = false;
            }
        } else {
            cur += c;
            have = true;
        }
    }
    if (in_quote) {
        if (error) *error = "unterminated quote";
        return std::nullopt;
    }
    if (have) words.push_back(cur);
    return words;
}

namespace {

// Accepts a string only if stod uses all of it, so "3s" fails with used at 1 of 2. stod throws on
// text that is no number or is out of range, hence the catch; "inf" and "nan" do parse and are
// refused by isfinite. On failure out keeps its old value.
bool parse_number(const std::string& s, double& out) {
    try {
        std::size_t used = 0;
        double v = std::stod(s, &used);
        if (used != s.size() || !std::isfinite(v)) return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

// Durations are bounded so that a typo cannot hang a test run for days.
constexpr double kMaxSeconds = 24 * 3600.0;
// A command is short; a line without an end (a stream of one character) must not fill
// memory before it can be refused.
constexpr std::size_t kMaxLine = 4096;

// Reads one line; one longer than kMaxLine stops at kMaxLine + 1 characters, to be refused.
bool read_line(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') return true;
        line += static_cast<char>(c);
        if (line.size() > kMaxLine) return true;  // refused as it stands: the rest may never end
    }
    // A last line without a newline still counts; false comes only when the input ended before a
    // single character was read. A blank line returns true above.
    return any;
}

// Checks the argument count, the command word itself not counted. The list must hold at least that
// word, or the subtraction wraps round. For "drag a", n is 1 against 2 to 3, so it is refused.
bool want(const std::vector<std::string>& w, std::size_t lo, std::size_t hi, std::string* error) {
    std::size_t n = w.size() - 1;
    if (n < lo || n > hi) {
        *error = "'" + w[0] + "' takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                 " argument" + (hi == 1 ? "" : "s");
        return false;
    }
    return true;
}

bool seconds_arg(const std::string& s, double& out, std::string* error) {
    if (!parse_number(s, out) || out < 0 || out > kMaxSeconds) {
        *error = "'" + s + "' is not a time in seconds (0 to 86400)";
        return false;
    }
    return true;
}

// Decides whether get reads a field or an object. A slash or a bracket marks an object path, so
// TYPE.FIELD[0] goes to the object lookup, as does a name whose part before the first dot is no
// registered type.
bool is_field_spec(const std::string& s) {
    auto dot = s.find('.');
    if (dot == std::string::npos || s.find('/') != std::string::npos || s.find('[') != std::string::npos) return false;
    const TypeInfo* t = TypeRegistry::get().find(s.substr(0, dot));
    return t && t->field(s.substr(dot + 1));
}

}  // namespace

// Needs at least one word and a non-null error, since both are used unchecked. Each branch checks
// its arguments before it touches the game and returns false at once on a bad one.
bool run_command(HeadlessGame& g, const std::vector<std::string>& w, std::string* error) {
    const std::string& cmd = w[0];
    auto obj = [&](const std::string& query, ObjectRef& out) {
        std::string e;
        out = g.object(query, &e);
        // A reference can be non-null yet point at a dead object; the lookup may then have given
        // no text, so a general message stands in.
        if (out.is_null() || !out.alive()) {
            *error = e.empty() ? "no object '" + query + "'" : e;
            return false;
        }
        return true;
    };
    if (cmd == "wait") {
        double s;
        if (!want(w, 1, 1, error) || !seconds_arg(w[1], s, error)) return false;
        g.run_seconds(s);
    } else if (cmd == "frames") {
        double n;
        if (!want(w, 1, 1, error)) return false;
        // Whole numbers only, and the upper limit of 1e8 keeps the cast to int below in range.
        if (!parse_number(w[1], n) || n < 0 || n != std::floor(n) || n > 1e8) {
            *error = "'" + w[1] + "' is not a number of frames";
            return false;
        }
        g.run_frames(static_cast<int>(n));
    } else if (cmd == "load") {
        if (!want(w, 1, 1, error)) return false;
        // A scene file that is not there fails this line; one that does not load fails
        // the line whose frames try it.
        const std::filesystem::path file = std::filesystem::path(g.engine().scene_dir()) / (w[1] + ".json");
        if (auto why = file_problem(file)) {
            *error = "scene '" + w[1] + "' cannot load: " + file.string() + " " + *why;
            return false;
        }
        g.engine().load_scene(w[1]);
    } else if (cmd == "tap" || cmd == "down") {
        ObjectRef o;
        if (!want(w, 1, 1, error) || !obj(w[1], o)) return false;
        bool ok = cmd == "tap" ? g.tap(o) : g.down(o);
        if (!ok) {
            *error = "'" + w[1] + "' has no place on the screen";
            return false;
        }
    } else if (cmd == "move") {
        if (!want(w, 1, 2, error)) return false;
        // Three words mean two numbers, a screen position; two words mean an object to move to.
        if (w.size() == 3) {
            double x, y;
            if (!parse_number(w[1], x) || !parse_number(w[2], y)) {
                *error = "'move X Y' takes two numbers (screen pixels)";
                return false;
            }
            g.move_to({static_cast<float>(x), static_cast<float>(y)});
        } else {
            ObjectRef o;
            if (!obj(w[1], o)) return false;
            if (!g.move(o)) {
                *error = "'" + w[1] + "' has no place on the screen";
                return false;
            }
        }
    } else if (cmd == "up") {
        if (!want(w, 0, 0, error)) return false;
        g.up();
    } else if (cmd == "cancel") {
        if (!want(w, 0, 0, error)) return false;
        g.cancel();
    } else if (cmd == "drag") {
        if (!want(w, 2, 3, error)) return false;
        ObjectRef a, b;
        if (!obj(w[1], a) || !obj(w[2], b)) return false;
        // Without a third argument a drag lasts 0.5 s: at 60 frames a second that is 1 + 30 + 1 =
        // 32 queued frames.
        double s = 0.5;
        if (w.size() == 4 && !seconds_arg(w[3], s, error)) return false;
        if (!g.drag(a, b, s)) {
            *error = "cannot drag '" + w[1] + "' to '" + w[2] + "': no place on the screen";
            return false;
        }
    } else if (cmd == "call") {
        if (!want(w, 1, 1, error)) return false;
        if (!g.call(w[1], error)) return false;
    } else if (cmd == "get") {
        if (!want(w, 1, 1, error)) return false;
        Json value;
        if (is_field_spec(w[1])) {
            auto v = g.get_field(w[1], error);
            if (!v) return false;
            value = *v;
        } else {
            ObjectRef o;
            if (!obj(w[1], o)) return false;
            value = g.object_state(o);
        }
        // The answer goes out as an event, so whoever reads the trace gets it in order with
        // everything else.
        g.emit(Json{{"event", "get"}, {"query", w[1]}, {"value", value}});
    } else if (cmd == "set") {
        if (w.size() < 3) {
            *error = "'set' takes TYPE.FIELD and a value";
            return false;
        }
        std::string value = w[2];
        // Joins the remaining words with single spaces, so a value with spaces needs no quotes
        // unless it holds runs of them or a #.
        for (std::size_t i = 3; i < w.size(); ++i) value += " " + w[i];
        if (!g.set_field(w[1], value, error)) return false;
    } else if (cmd == "ads") {
        if (!want(w, 1, 1, error)) return false;
        if (w[1] == "ready") g.set_ads_ready(true);
        else if (w[1] == "none") g.set_ads_ready(false);
        else {
            *error = "'ads' takes 'ready' or 'none'";
            return false;
        }
    } else if (cmd == "monkey") {
        double s;
        if (!want(w, 1, 1, error) || !seconds_arg(w[1], s, error)) return false;
        g.monkey(s);
    } else if (cmd == "screenshot") {
        if (!want(w, 1, 1, error)) return false;
        ScreenshotFunction shot = screenshot_function();
        if (!shot) {
            *error = "screenshots need the window backend, which this build lacks";
            return false;
        }
        // Takes the state as it is now and runs no frame, so input still queued does not show in
        // the picture.
        if (auto e = shot(g.engine(), w[1], screen::width(), screen::height())) {
            *error = *e;
            return false;
        }
        g.emit(Json{{"event", "screenshot"}, {"file", w[1]}});
    } else {
        *error = "unknown command '" + cmd + "'";
        return false;
    }
    return true;
}

int run_script(HeadlessGame& g, std::istream& in) {
    // A scene that cannot load (asked for by `load` or by the game) fails the run like a
    // bad command, naming the line during whose frames it failed.
    std::optional<std::string> failed_load;
    // Puts the earlier handler back on every way out. The temporary handler refers to failed_load,
    // so this object is declared after it and is therefore destroyed first.
    struct Restore {
        Engine& e;
        Engine::LoadFailureHandler before;
        ~Restore() { e.set_load_failure_handler(std::move(before)); }
    } restore{g.engine(), g.engine().set_load_failure_handler([&](const std::string& what) {
                  // Keeps the first failure, the one that gets reported.
                  if (!failed_load) failed_load = what;
              })};
    std::string line;
    int number = 0;
    while (read_line(in, line)) {
        // Blank and comment lines count too, so the number matches the script as an editor shows
        // it.
        ++number;
        std::string error;
        auto words = line.size() > kMaxLine ? std::nullopt : split_command(line, &error);
        if (line.size() > kMaxLine) error = "line longer than " + std::to_string(kMaxLine) + " characters";
        if (words && words->empty()) continue;
        // Order matters: the command runs first, then the load and asset failures are looked at,
        // because a command can return true while a scene failed during its frames.
        if (!words || !while_doing("running the script's line", std::to_string(number), [&] { return run_command(g, *words, &error); }) ||
            failed_load || g.engine().assets().failure()) {
            // A broken manifest entry met by the game's code fails the run too.
            if (!failed_load && error.empty()) failed_load = g.engine().assets().failure();
            g.emit(Json{{"event", "error"}, {"line", number}, {"text", failed_load ? *failed_load : error}});
            return 2;
        }
        // Looked at after the failure check, so a line that both fails and asks to quit ends with
        // 2. A quit leaves the remaining lines unread.
        if (g.engine().quit_requested()) {
            g.emit(Json{{"event", "quit"}});
            return 0;
        }
    }
    return 0;
}

}  // namespace sp::headless
