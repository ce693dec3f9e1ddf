// What the game says when a file or the machine fails it: names shown as they are,
// whatever bytes they hold; a file that says one thing twice; memory running out
// named by what was being done.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <system_error>

#include "platform/core/activity.h"
#include "platform/core/json_text.h"
#include "platform/core/message_text.h"

namespace {

TEST(Messages, ControlCharactersInNamesAreShownEscapedAndTheRestAsItIs) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string("bg/me\0nu", 8), "bg/me\\0nu"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"plain/id \"quoted\" \\ back", "plain/id \"quoted\" \\ back"},
        {"c\xc3\xa9r\xc3\xa9", "c\xc3\xa9r\xc3\xa9"},  // UTF-8 stays
    };
    for (const Case& c : cases) EXPECT_EQ(sp::printable(c.in), c.out);
}

TEST(Messages, AnObjectHoldingOneKeyTwiceIsRefusedNamingTheKeyAndWhereItLies) {
    struct Case {
        const char* json;
        const char* problem;  // nothing: it parses
    } cases[] = {
        {R"({"a": 1, "a": 2})", R"(the file holds "a" twice)"},
        {R"({"sprites": {"bg/menu": {}, "x": {}, "bg/menu": {"file": "y"}}})", R"("sprites" holds "bg/menu" twice)"},
        {R"({"objects": [{"name": "a"}, {"name": "b", "id": "c", "name": "d"}]})", R"("objects" holds "name" twice)"},
        {R"({"a": {"k": 1}, "b": {"k": 2}, "k": [{"k": 1}, {"k": 2}]})", nullptr},  // the same key in other objects
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (!c.problem) {
            EXPECT_NO_THROW(sp::parse_json_text(c.json));
            continue;
        }
        try {
            sp::parse_json_text(c.json);
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.problem);
        }
    }
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::bad_alloc& e) {
        return sp::out_of_memory_message(e);
    }
    return "no exception";
}

TEST(Messages, RunningOutOfMemoryIsNamedByTheInnermostWorkItInterrupted) {
    const std::string limit = sp::memory_limit_note();
    auto inner = [] { sp::while_doing("decoding the picture", "bg/menu.png", [] { throw std::bad_alloc(); }); };
    EXPECT_EQ(message_of([&] { sp::while_doing("loading the scene", "Menu", inner); }),
              "ran out of memory while decoding the picture bg/menu.png" + limit);
    EXPECT_EQ(message_of([] { sp::while_doing("loading the scene", "Menu", [] { throw std::bad_alloc(); }); }),
              "ran out of memory while loading the scene Menu" + limit);
    // From another thread, through a future.
    EXPECT_EQ(message_of([] {
                  auto job = std::async(std::launch::async, [] {
                      sp::while_doing("reading", "the manifest", [] { throw std::bad_alloc(); });
                  });
                  sp::while_doing("starting the game", "", [&] { job.get(); });
              }),
              "ran out of memory while reading the manifest" + limit);
    // No thread to be had is memory too; another failure passes untouched.
    EXPECT_EQ(message_of([] {
                  sp::while_doing("starting the sound", "", [] {
                      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                  });
              }),
              "ran out of memory for a new thread while starting the sound" + limit);
    EXPECT_THROW(sp::while_doing("x", "", [] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); }),
                 std::system_error);
    EXPECT_EQ(message_of([] { throw std::bad_alloc(); }), "ran out of memory" + limit) << "nothing known";
    EXPECT_EQ(sp::while_doing("adding", "", [] { return 2 + 2; }), 4) << "a result passes through";
}

}  // namespace
