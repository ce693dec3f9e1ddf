#pragma once
// Fits a balloon's collider to its sprite and holds the pop (burst picture, grow, fade).
#include "platform/core/reflection.h"

class DestroyBalloon : public sp::Component {
    SP_COMPONENT(DestroyBalloon)
public:
    sp::ObjectRef BalloonPop;
    sp::Vec2 ColliderSize;

    void on_start() override;

private:
    friend struct DestroyBalloonTestAccess;  // tests start the pop, which nothing else does
    sp::Routine BalloonBlast();
};
