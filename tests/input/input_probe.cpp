#include "input_rig.h"

namespace sp::test {

SP_REGISTER(InputProbe)

void InputProbe::reflect(TypeBuilder<InputProbe>& t) {
    t.op("Hit", &InputProbe::Hit)
        .op("HitWith", &InputProbe::HitWith)
        .op("Amount", &InputProbe::Amount)
        .op("Say", &InputProbe::Say)
        .op("Load", &InputProbe::Load);
}

}  // namespace sp::test
