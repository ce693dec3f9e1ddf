/*
 * Simulates bursts of sprite particles. play() appends particles with random heading, speed, size
 * and spin, and on_update moves them by the frame time and removes the expired ones. Bursts share
 * one list, so they overlap freely up to a common limit. The start position is copied into each
 * particle, so moving the object later does not drag along those already in flight.
 */
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace sp {

SP_REGISTER(ParticleSystem)

namespace {
// A toddler can hammer a sparkle many times a second; keep the burst pile bounded.
constexpr std::size_t kMaxParticles = 2000;
}  // namespace

void ParticleSystem::reflect(TypeBuilder<ParticleSystem>& t) {
    t.field("sprite", &ParticleSystem::sprite)
        .field("count", &ParticleSystem::count)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("speed", &ParticleSystem::speed)
        .field("size", &ParticleSystem::size)
        .field("gravity", &ParticleSystem::gravity)
        .field("color", &ParticleSystem::color)
        .field("sorting_order", &ParticleSystem::sorting_order)
        .field("play_on_start", &ParticleSystem::play_on_start)
        .op("play", &ParticleSystem::play);
}

void ParticleSystem::on_create() {
    // A copy of a template made mid-burst must not inherit the template's sparks.
    particles_.clear();
}

void ParticleSystem::on_start() {
    if (play_on_start) play();
}

void ParticleSystem::play() {
    // Written as !(lifetime > 0) so that NaN is refused along with 0 and negative values.
    if (!Engine::exists() || !object().live() || count <= 0 || !(lifetime > 0)) return;
    Engine& e = Engine::get();
    Vec3 origin = object().position();
    // The limit covers all bursts together: with 1990 particles flying, a count of 24 adds only
    // 10.
    for (int i = 0; i < count && particles_.size() < kMaxParticles; ++i) {
        float dir = e.random_float(0.0f, 360.0f) * kDegToRad;
        // The spread of speeds fills a disc instead of drawing a ring: speed 3 gives 1.2 to 3.
        float v = speed * e.random_float(0.4f, 1.0f);
        Particle p;
        p.position = origin;
        p.velocity = {std::cos(dir) * v, std::sin(dir) * v, 0};
        p.age = 0;
        p.lifetime = lifetime * e.random_float(0.6f, 1.0f);
        p.size = size * e.random_float(0.6f, 1.0f);
        p.spin = e.random_float(-180.0f, 180.0f);
        p.angle = e.random_float(0.0f, 360.0f);
        particles_.push_back(p);
    }
}

void ParticleSystem::on_update() {
    if (particles_.empty()) return;
    float dt = Engine::get().delta_time();
    for (Particle& p : particles_) {
        p.age += dt;
        // Velocity changes before position, so this frame's gravity already counts in this frame's
        // movement.
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
        p.angle += p.spin * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

// Falls in a straight line: age 0.45 of a lifetime of 0.9 gives 0.5.
float ParticleSystem::Particle::alpha() const {
    return lifetime > 0 ? std::clamp(1.0f - age / lifetime, 0.0f, 1.0f) : 0.0f;
}

}  // namespace sp
