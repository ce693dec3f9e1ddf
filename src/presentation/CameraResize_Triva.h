#pragma once
// Fits the main camera of the trivia scene to the screen's shape.
#include "platform/core/reflection.h"

class CameraResize_Triva : public sp::Component {
    SP_COMPONENT(CameraResize_Triva)
public:
    void on_start() override;
};
