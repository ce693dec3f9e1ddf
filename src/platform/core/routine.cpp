#include "platform/core/routine.h"

#include "platform/core/engine.h"

namespace sp {

void Routine::promise_type::unhandled_exception() noexcept {
    // A throwing routine ends; the game goes on.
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
