#pragma once
// A sort-it-out box: an outline of its row's shape in that shape's own colour (the outline
// pictures carry it), shown once that shape is out.
// Each level picks its shapes at random, so the box follows whatever its shape shows.
#include <string>

#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class RowOutline : public sp::Component {
    SP_COMPONENT(RowOutline)
public:
    void on_start() override;
    void on_update() override;

    // Scene-set: the row's shape object, and one outline per shape sprite, each named
    // like the shape's sprite with "_outline" appended.
    sp::ObjectRef Shape;
    sp::Array<sp::Sprite> Outlines;

private:
    sp::Color shown_{1, 1, 1, 1};  // the colour the scene gives the box
};
