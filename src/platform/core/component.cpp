/*
 * Passes a component's timed routines and delayed calls by name to the running engine, or drops
 * them once its object is gone.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"

namespace sp {

void Component::start_routine(Routine r) {
    if (!owner_.alive()) return;  // an inert stand-in starts nothing
    Engine::get().start_routine(*this, std::move(r));
}

void Component::invoke(std::string_view operation, double seconds) {
    if (!owner_.alive()) return;
    Engine::get().invoke(*this, operation, seconds);
}

}  // namespace sp
