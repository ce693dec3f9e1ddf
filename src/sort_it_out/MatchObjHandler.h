#pragma once
// Sits on the common parent of the match objects and names the shapes they can be
// dropped on.
#include "platform/core/array.h"
#include "platform/core/reflection.h"

class MatchObjHandler : public sp::Component {
    SP_COMPONENT(MatchObjHandler)
public:
    sp::Array<sp::ObjectRef> shapeObjs;
};
