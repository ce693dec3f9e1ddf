#pragma once
// Fits the main camera of the sort-it-out scene to the screen's shape.
#include "platform/core/reflection.h"

class CameraResize_SortItOut : public sp::Component {
    SP_COMPONENT(CameraResize_SortItOut)
public:
    void on_start() override;
};
