#pragma once
// Removes a copy of a sparkle template once its burst has faded. Copies that stay
// behind pile up: a child who taps the learn-shapes shape all afternoon would fill the
// scene with spent sparkles. Put it on a template that waits hidden in the scene; a
// template that plays itself (the puzzles' Spark) must not carry it.
#include "platform/core/reflection.h"

class RemoveAfterBurst : public sp::Component {
    SP_COMPONENT(RemoveAfterBurst)
public:
    void on_update() override;

private:
    bool burst_seen = false;
};
