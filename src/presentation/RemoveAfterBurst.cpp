#include "presentation/RemoveAfterBurst.h"

#include "platform/core/engine.h"
#include "platform/render/particle_system.h"

SP_REGISTER(RemoveAfterBurst)

void RemoveAfterBurst::reflect(sp::TypeBuilder<RemoveAfterBurst>&) {}

void RemoveAfterBurst::on_update() {
    sp::Ref<sp::ParticleSystem> particles = get_component<sp::ParticleSystem>();
    if (!particles) return;
    if (particles->is_playing()) burst_seen = true;
    else if (burst_seen) sp::destroy(gameObject());
}
