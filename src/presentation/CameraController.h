#pragma once
// Sets the main camera's size to the screen's aspect ratio itself.
#include "platform/core/reflection.h"

class CameraController : public sp::Component {
    SP_COMPONENT(CameraController)
public:
    void on_start() override;
};
