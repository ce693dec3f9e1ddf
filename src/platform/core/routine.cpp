#include "platform/core/routine.h"

#include <new>

#include "platform/core/engine.h"

namespace sp {

void Routine::promise_type::unhandled_exception() noexcept {
    // A throwing routine ends and the game goes on, unless memory ran out: that ends the
    // run, with one message, from the engine's frame.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
        return;
    } catch (...) {
    }
    if (Engine::exists()) Engine::get().warn("a timed routine ended with an exception");
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.kind = WaitKind::Seconds;
    p.wait_seconds = seconds;
    p.wait_start = Engine::get().time();
    p.wait_frame = Engine::get().frame();
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.kind = WaitKind::NextFrame;
    p.wait_frame = Engine::get().frame();
}

void EndOfFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.kind = WaitKind::EndOfFrame;
    p.wait_frame = Engine::get().frame();
}

}  // namespace sp
