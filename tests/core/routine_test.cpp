// Timed routines: first step inside the starting call; waits resume at the first frame
// at which their time has passed; routines end with their object.
#include <new>
#include <stdexcept>

#include "core/engine_fixture.h"

namespace {
class Timeline : public sp::Component {
    SP_COMPONENT(Timeline)
public:
    std::vector<std::string> marks;
    void mark(const std::string& what) { marks.push_back(what + "@" + std::to_string(sp::engine().frame())); }

    sp::Routine Waits(double seconds) {
        mark("begin");
        co_await sp::wait(seconds);
        mark("after");
    }
    sp::Routine EveryFrame() {
        for (int i = 0; i < 3; ++i) {
            co_await sp::end_of_frame();
            mark("eof");
        }
        co_await sp::next_frame();
        mark("next");
    }
    sp::Routine DestroysItself() {
        sp::destroy(gameObject());
        mark("still running");
        co_await sp::wait(0.1);
        mark("never");
    }
    void Later() { mark("later"); }
    // Throws `what` ("memory" or anything else) after waiting `seconds` (0: at once).
    sp::Routine Throws(std::string what, double seconds) {
        if (seconds > 0) co_await sp::wait(seconds);
        if (what == "memory") throw std::bad_alloc();
        throw std::runtime_error(what);
    }
};
SP_REGISTER(Timeline)
void Timeline::reflect(sp::TypeBuilder<Timeline>& t) { t.op("Later", &Timeline::Later); }
}  // namespace

TEST_F(EngineTest, AWaitResumesAtTheFirstFrameItsTimeHasPassed) {
    struct Case { double seconds; std::string expected; };
    for (const Case& c : {Case{1.5, "after@90"}, Case{0.2, "after@12"}, Case{0.01, "after@1"}, Case{0, "after@1"}}) {
        sp::Engine e;  // fresh clock
        Timeline& t = e.create_object("t")->add_component<Timeline>();
        t.start_routine(t.Waits(c.seconds));
        EXPECT_EQ(t.marks, std::vector<std::string>{"begin@0"}) << "first step inside the call";
        for (int i = 0; i < 100; ++i) e.step(1.0f / 60);
        ASSERT_EQ(t.marks.size(), 2u);
        EXPECT_EQ(t.marks[1], c.expected) << "wait of " << c.seconds << " s";
    }
}

TEST_F(EngineTest, SeveralInstancesOfOneRoutineRunSideBySide) {
    Timeline& t = engine.create_object("t")->add_component<Timeline>();
    t.start_routine(t.Waits(0.1));
    frames(3);
    t.start_routine(t.Waits(0.1));
    frames(10);
    EXPECT_EQ(t.marks, (std::vector<std::string>{"begin@0", "begin@3", "after@6", "after@9"}));
}

TEST_F(EngineTest, EndOfFrameAndNextFrameWaitsResumeOncePerFrame) {
    Timeline& t = engine.create_object("t")->add_component<Timeline>();
    t.start_routine(t.EveryFrame());
    frames(5);
    EXPECT_EQ(t.marks, (std::vector<std::string>{"eof@1", "eof@2", "eof@3", "next@4"}));
}

TEST_F(EngineTest, ARoutineEndsWithItsObject) {
    sp::ObjectRef o = engine.create_object("t");
    Timeline& t = o->add_component<Timeline>();
    t.start_routine(t.DestroysItself());
    EXPECT_EQ(t.marks, std::vector<std::string>{"still running@0"}) << "runs on to its next suspension";
    frames(30);
    EXPECT_FALSE(o.alive());
    EXPECT_EQ(engine.routine_count(), 0u);
}

TEST_F(EngineTest, CallsByNameNeverRunInsideTheSchedulingCallEvenAtZero) {
    Timeline& t = engine.create_object("t")->add_component<Timeline>();
    t.invoke("Later", 0);
    EXPECT_TRUE(t.marks.empty());
    frames(1);
    EXPECT_EQ(t.marks, std::vector<std::string>{"later@1"});
    t.invoke("Later", 0.5);
    frames(29);
    EXPECT_EQ(t.marks.size(), 1u);
    frames(1);
    EXPECT_EQ(t.marks.back(), "later@31");
}

TEST_F(EngineTest, CallingAnUnknownOperationByNameWarns) {
    Timeline& t = engine.create_object("t")->add_component<Timeline>();
    t.invoke("Nope", 0);
    EXPECT_EQ(trace.count("warning"), 1);
    EXPECT_EQ(engine.pending_call_count(), 0u);
}

TEST_F(EngineTest, RandomRangeExcludesTheUpperBound) {
    engine.seed(3);
    std::vector<int> seen(3, 0);
    for (int i = 0; i < 3000; ++i) {
        int v = engine.random_range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (int n : seen) EXPECT_GT(n, 800);
    EXPECT_EQ(engine.random_range(5, 5), 5) << "an empty range gives its lower bound";
}

// A routine that throws ends and the game goes on with one warning; one that ran out of
// memory ends the run: the engine throws it on to whoever drives the frames.
TEST_F(EngineTest, AThrowingRoutineEndsWithAWarningButRunningOutOfMemoryEndsTheRun) {
    for (double seconds : {0.0, 0.1}) {
        SCOPED_TRACE(seconds);
        Timeline& t = engine.create_object("t")->add_component<Timeline>();
        trace.events.clear();
        t.start_routine(t.Throws("odd", seconds));
        frames(10);
        EXPECT_EQ(trace.count("warning"), 1);
        EXPECT_THROW(
            {
                t.start_routine(t.Throws("memory", seconds));
                frames(10);
            },
            std::bad_alloc);
        EXPECT_EQ(trace.count("warning"), 1) << "no warning to build when memory is gone";
    }
}
