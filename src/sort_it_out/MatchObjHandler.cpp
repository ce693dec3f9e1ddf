#include "sort_it_out/MatchObjHandler.h"

SP_REGISTER(MatchObjHandler)

void MatchObjHandler::reflect(sp::TypeBuilder<MatchObjHandler>& t) {
    t.field("shapeObjs", &MatchObjHandler::shapeObjs);
}
