#pragma once
// Timed routines: C++20 coroutines owned by a component's scene object.
//
//   sp::Routine Foo::Intro() {
//       sp::tween::move_from(Shape, NextPos, {.local = true});
//       co_await sp::wait(1.5);          // resumes at the first frame 1.5 s later
//       co_await sp::end_of_frame();     // after drawing, this frame
//       co_await sp::next_frame();       // next frame's routine step
//   }
//   start_routine(Intro());              // first step runs inside this call
//
// Traps (g++ 12): routines take their arguments by value; never write a capturing
// lambda as a coroutine; never `co_await (c ? a() : b())` — bind to a local first.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace sp {

enum class WaitKind : std::uint8_t { None, Seconds, NextFrame, EndOfFrame };

class Routine {
public:
    struct promise_type {
        WaitKind kind = WaitKind::None;
        double wait_start = 0;    // game clock when the wait began
        double wait_seconds = 0;
        std::uint64_t wait_frame = 0;  // frame number when the wait began
        bool out_of_memory = false;    // it ended on std::bad_alloc: the engine throws it on

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return static_cast<bool>(h_); }

private:
    void reset() { if (h_) { h_.destroy(); h_ = {}; } }
    Handle h_;
};

// Awaitables. They only record what the routine waits for; the engine's scheduler
// resumes it.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// A wait of t s resumes at the first frame at which t s of game time have passed since
// the wait began; a wait shorter than a frame lasts one frame.
inline WaitSeconds wait(double seconds) { return {seconds}; }
// Resumes in the next frame's routine step.
inline NextFrame next_frame() { return {}; }
// Resumes after this frame has been drawn (once per frame).
inline EndOfFrame end_of_frame() { return {}; }

}  // namespace sp
