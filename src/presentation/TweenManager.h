#pragma once
// Turns its object from 270 degrees back to upright in one call, logging each step.
#include "platform/core/reflection.h"

class TweenManager : public sp::Component {
    SP_COMPONENT(TweenManager)
public:
    void Onstart();
};
