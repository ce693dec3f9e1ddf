#pragma once
// Fits the main camera to the screen's shape: 4:3 tablets get a wider view.
#include "platform/core/reflection.h"

class CameraResize : public sp::Component {
    SP_COMPONENT(CameraResize)
public:
    void on_start() override;
};
