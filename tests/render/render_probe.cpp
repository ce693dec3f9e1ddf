/*
 * Registers the probe's four operations by name, so that click bindings can call them.
 */
#include "render_probe.h"

namespace sp::test {

SP_REGISTER(RenderProbe)

void RenderProbe::reflect(TypeBuilder<RenderProbe>& t) {
    t.op("Hit", &RenderProbe::Hit)
        .op("HitWith", &RenderProbe::HitWith)
        .op("Amount", &RenderProbe::Amount)
        .op("Say", &RenderProbe::Say);
}

}  // namespace sp::test
