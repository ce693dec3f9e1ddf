// The script runner's object names, queries and pointer steps, and a run driven
// through a pipe.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/backend/headless/headless_game.h"
#include "platform/backend/headless/script_runner.h"
#include "platform/core/reflection.h"

namespace {

// Gives the script queries something to reach: a single reference, a list of references, a number
// on the instance and a static number. The tests expect the fixture scene to hold one whose One is
// the Label at x = 2 and whose Many[1] is the Cell at x = 0, so changing the scene file breaks
// them.
class Holder : public sp::Component {
    SP_COMPONENT(Holder)
public:
    sp::ObjectRef One;
    sp::Array<sp::ObjectRef> Many;
    int Touches = 0;
    // Static, so it belongs to the process and not to one game. SetUp does not put it back, so a
    // test that checks the value has to set it first.
    static inline int Level = 0;
};
SP_REGISTER(Holder)
void Holder::reflect(sp::TypeBuilder<Holder>& t) {
    // These strings, not the C++ member names, are what a query such as Holder.Many[1] is matched
    // against. Level is static and so goes through static_field with an ordinary pointer.
    t.field("One", &Holder::One).field("Many", &Holder::Many).field("Touches", &Holder::Touches)
        .static_field("Level", &Holder::Level);
}

// Counts touch notices on the object it sits on.
class Counter : public sp::Component {
    SP_COMPONENT(Counter)
public:
    int downs = 0, drags = 0, ups = 0;
    void on_touch_down() override { ++downs; }
    void on_drag() override { ++drags; }
    void on_release() override { ++ups; }
};
SP_REGISTER(Counter)
void Counter::reflect(sp::TypeBuilder<Counter>&) {}

// Each test gets its own game with runner_refs already started. A failed ASSERT in SetUp keeps the
// test body from running, so the bodies use game without checking it.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sp::headless::Options o;
        o.asset_root = std::string(SHAPEPLAY_TEST_FIXTURES) + "/assets";
        o.scene_dir = std::string(SHAPEPLAY_TEST_FIXTURES) + "/scenes";
        game = std::make_unique<sp::headless::HeadlessGame>(o);
        ASSERT_FALSE(game->error());
        ASSERT_FALSE(game->start("runner_refs"));
    }
    // Runs the whole script from memory, leaves the result in status, and returns the recorded
    // events as one JSON text per line. The events stay in the game, so tests look them up with
    // events_of, and a test that runs several scripts must clear them in between.
    std::string run(const std::string& script) {
        std::istringstream in(script);
        status = sp::headless::run_script(*game, in);
        std::string out;
        for (auto& e : game->events()) out += e.dump() + "\n";
        return out;
    }
    std::unique_ptr<sp::headless::HeadlessGame> game;
    // Starts at a value that no test expects, so a status check without a run before it fails.
    int status = -1;
};

}  // namespace

TEST(SplitCommand, QuotesKeepSpacesAndHashStartsACommentOnlyAtAWord) {
    struct Case { const char* line; std::vector<std::string> words; };
    // Quotes disappear but keep the space between them, the # inside Row/#1 stays part of its
    // word, and a carriage return at the line's end is dropped.
    for (const Case& c : {Case{"tap \"Main Camera\"", {"tap", "Main Camera"}},
                          Case{"get Row/#1  # the second", {"get", "Row/#1"}},
                          Case{"   # only a comment", {}},
                          Case{"set Holder.Level 3\r", {"set", "Holder.Level", "3"}}}) {
        auto w = sp::headless::split_command(c.line, nullptr);
        // A line holding just a comment still succeeds, with an empty list. An empty result means
        // a syntax error, as with the open quote below.
        ASSERT_TRUE(w) << c.line;
        EXPECT_EQ(*w, c.words) << c.line;
    }
    std::string err;
    EXPECT_FALSE(sp::headless::split_command("tap \"Main", &err));
    EXPECT_NE(err.find("quote"), std::string::npos);
}

TEST_F(RunnerTest, ObjectNamesResolveEveryDocumentedForm) {
    // The position tells objects of the same name apart: plain Cell is the one at x = -2, while
    // Row/#1 and Holder.Many[1] both lead to the Cell at x = 0.
    struct Case { const char* query; const char* id_name; sp::Vec3 at; };
    for (const Case& c : {Case{"Label", "Label", {2, 0, 0}}, Case{"Cell", "Cell", {-2, 0, 0}},
                          Case{"Row/#1", "Cell", {0, 0, 0}}, Case{"Row/Label", "Label", {2, 0, 0}},
                          Case{"Holder.One", "Label", {2, 0, 0}}, Case{"Holder.Many[1]", "Cell", {0, 0, 0}}}) {
        std::string err;
        sp::ObjectRef o = game->object(c.query, &err);
        ASSERT_TRUE(o.alive()) << c.query << ": " << err;
        EXPECT_EQ(o->name(), c.id_name) << c.query;
        EXPECT_EQ(o->position(), c.at) << c.query;
    }
    struct Bad { const char* query; const char* says; };
    // Each query fails at a different step: the name, the index range, the field, the child
    // number, or the index that is not a number. Many[1] resolves above and Many[2] does not,
    // since indices start at 0 and the list holds two.
    for (const Bad& b : {Bad{"Nobody", "no object named 'Nobody'"}, Bad{"Holder.Many[2]", "out of range"},
                         Bad{"Holder.Nope", "no field 'Nope'"}, Bad{"Row/#7", "no child #7"},
                         Bad{"Holder.Many[x]", "bad index"}}) {
        std::string err;
        EXPECT_FALSE(game->object(b.query, &err).alive()) << b.query;
        EXPECT_NE(err.find(b.says), std::string::npos) << b.query << ": " << err;
    }
}

TEST_F(RunnerTest, GetSetAndErrorsNameTheLine) {
    run("set Holder.Level 4\nget Holder.Level\nset Holder.Touches 2\nget Holder.Touches\nget Holder.Many\nset Holder.Level four\nget Holder.Level\n");
    // A run with a failed command gives 2, and one that completes gives 0.
    EXPECT_EQ(status, 2);
    auto gets = game->events_of("get");
    ASSERT_EQ(gets.size(), 3u) << "the run stops at the bad line";
    EXPECT_EQ(gets[0]["value"], 4);
    EXPECT_EQ(gets[1]["value"], 2);
    ASSERT_TRUE(gets[2]["value"].is_array());
    EXPECT_EQ(gets[2]["value"][1]["name"], "Cell") << "a list of objects prints their states";
    auto errors = game->events_of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["line"], 6);
    EXPECT_NE(errors[0]["text"].get<std::string>().find("does not fit"), std::string::npos);
}

TEST_F(RunnerTest, ATapIsADownInOneFrameAndItsReleaseInTheNext) {
    sp::ObjectRef cell = game->object("Cell");
    // Added while the scene is running, so the counts start at zero and belong to this one Cell.
    Counter& c = cell->add_component<Counter>();
    // tap just schedules the input. Nothing reaches the component until frames are run, which is
    // why the counts are checked after each run_frames.
    ASSERT_TRUE(game->tap(cell));
    game->run_frames(1);
    EXPECT_EQ(c.downs, 1);
    EXPECT_EQ(c.ups, 0);
    game->run_frames(1);
    EXPECT_EQ(c.ups, 1);

    ASSERT_TRUE(game->drag(cell, game->object("Label"), 0.1));
    // 0.1 seconds gives six moves, which is 60 frames a second, and the down and the up add one
    // frame each.
    EXPECT_EQ(game->scheduled_input_frames(), 8u) << "down, six moves, up";
    game->run_frames(8);
    // The counters were not reset after the tap, so its down and up are included in both totals,
    // and drags below can only be given a lower bound.
    EXPECT_EQ(c.downs, 2);
    EXPECT_EQ(c.ups, 2);
    EXPECT_GE(c.drags, 6) << "a drag notice every frame while held";
}

TEST_F(RunnerTest, CommandsAreCheckedBeforeTheyRun) {
    struct Case { const char* line; const char* says; };
    // All of these split into words without trouble and are refused by run_command itself. 1e9 is
    // a readable number but still not accepted as a waiting time, and 1.5 is refused because
    // frames are counted whole.
    for (const Case& c : {Case{"wait -1", "not a time"}, Case{"wait 1e9", "not a time"}, Case{"frames 1.5", "number of frames"},
                          Case{"move 3", "no object"}, Case{"ads maybe", "'ready' or 'none'"}, Case{"drag Cell", "takes 2 to 3"},
                          Case{"call Holder.Nope", "no operation"}, Case{"up now", "takes 0"}}) {
        // The result is dereferenced below without a check, so a line added here must have its
        // quotes closed.
        auto w = sp::headless::split_command(c.line, nullptr);
        std::string err;
        EXPECT_FALSE(sp::headless::run_command(*game, *w, &err)) << c.line;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.line << ": " << err;
    }
}

TEST_F(RunnerTest, ASceneThatCannotLoadFailsTheRunNamingTheLine) {
    struct Case {
        const char* script;
        int line;
        const char* says;
    } cases[] = {
        {"frames 1\nload NoSuchScene\nframes 1\n", 2, "scene 'NoSuchScene' cannot load: "},
        {"frames 1\nload render_bad_binding\nframes 1\n", 3, "scene 'render_bad_binding' not loaded: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Both cases share one game. Without this the second would also find the first one's error
        // and count two.
        game->clear_events();
        run(c.script);
        EXPECT_EQ(status, 2);
        auto errors = game->events_of("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]["line"], c.line);
        EXPECT_NE(errors[0]["text"].get<std::string>().find(c.says), std::string::npos) << errors[0];
        EXPECT_TRUE(game->events_of("warning").empty()) << "one message: the error";
        // A failed load leaves the earlier scene in place, which also lets the second case start
        // from the same state.
        EXPECT_EQ(game->engine().active_scene(), "runner_refs");
    }
}

TEST_F(RunnerTest, ALineWithoutAnEndIsRefusedUnread) {
    // The second line is 1048576 characters with no newline, far beyond the limit of 4096, so the
    // reader has to give up before it finds an end.
    run("frames 1\n" + std::string(1 << 20, 'x'));
    EXPECT_EQ(status, 2);
    auto errors = game->events_of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["line"], 2);
    EXPECT_EQ(errors[0]["text"], "line longer than 4096 characters");
}

TEST_F(RunnerTest, AnEchoedTraceIsPrintedAndNotKept) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    game->clear_events();
    game->set_echo(out);
    run("get Holder.Level\nframes 10\nget Holder.Level\nget Holder.Many\n");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(game->events().empty()) << "a long piped run would hold every event";
    // Goes back to the start to read what the run wrote. C also requires such a repositioning
    // between writing to a stream and reading from it.
    std::rewind(out);
    int gets = 0;
    // Counts lines that hold a get event. A line longer than the buffer arrives in pieces, so the
    // text searched for has to fall within one piece.
    for (char buf[8192]; std::fgets(buf, sizeof buf, out);) gets += std::string(buf).find("\"event\":\"get\"") != std::string::npos;
    std::fclose(out);
    EXPECT_EQ(gets, 3);
}

#ifdef SHAPEPLAY_BINARY
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

// Another program drives a run through a pipe: it sends a query and reads until the
// answer arrives, before deciding what to send next.
TEST(RunnerPipe, AnswersArriveBeforeTheNextCommandIsSent) {
    // In each pair, [0] is the reading end and [1] the writing end. Both pairs must exist before
    // fork so that the two processes share them.
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // The child must not keep the writing end of its own input, or it would not see the end of
        // input when the parent closes its copy.
        close(to_child[1]);
        close(from_child[0]);
        std::string assets = std::string(SHAPEPLAY_TEST_FIXTURES) + "/assets";
        std::string scenes = std::string(SHAPEPLAY_TEST_FIXTURES) + "/scenes";
        execl(SHAPEPLAY_BINARY, "shapeplay", "--headless", "--assets", assets.c_str(), "--scene-dir", scenes.c_str(),
              "--scene", "runner_demo", "--script", "-", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the parent's copied exit
        // handlers, and 127 makes the exit check at the end fail.
        _exit(127);
    }
    close(to_child[0]);
    // With the parent's copy closed, the child holds the last writing end, so fgets returns at end
    // of file if the child dies instead of waiting on.
    close(from_child[1]);
    FILE* out = fdopen(from_child[0], "r");
    auto send = [&](const char* cmd) { ASSERT_EQ(write(to_child[1], cmd, strlen(cmd)), static_cast<ssize_t>(strlen(cmd))); };
    // Skips lines until one contains the text. At end of file it returns an empty string, in which
    // the callers' find fails, so a child that quits early shows up as a failed expectation.
    auto read_until = [&](const std::string& needle) {
        char buf[8192];
        while (fgets(buf, sizeof buf, out))
            if (std::string(buf).find(needle) != std::string::npos) return std::string(buf);
        return std::string();
    };
    send("get Shape_1\n");
    // Nothing more is sent until this returns, so an answer held back in the child's output buffer
    // would leave both sides waiting.
    EXPECT_NE(read_until("\"event\":\"get\"").find("\"frame\":0"), std::string::npos);
    send("frames 3\nget Shape_1\n");
    EXPECT_NE(read_until("\"event\":\"get\"").find("\"frame\":3"), std::string::npos);
    // Ends the child's script. It must come before waitpid, or the child would wait for commands
    // while the parent waits for its exit.
    close(to_child[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    fclose(out);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}
#endif
