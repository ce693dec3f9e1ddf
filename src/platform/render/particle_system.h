#pragma once
// A burst of sprite particles (the sparkle). play() emits "count" particles from the
// object's world position, each flying outwards and fading over its lifetime. Units
// are those of the object's space (world units, or canvas units under a Canvas).
#include <vector>

#include "platform/core/reflection.h"

namespace sp {

class ParticleSystem : public Component {
    SP_COMPONENT(ParticleSystem)
public:
    struct Particle {
        Vec3 position; Vec3 velocity; float age, lifetime, size, spin, angle;
        float alpha() const;  // 1 when born, 0 at the end of its lifetime: multiply the colour's alpha
    };
    // Adds a burst; a burst while one is flying adds to it.
    void play();
    bool is_playing() const { return !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }
    void on_create() override;
    void on_start() override;   // plays when "play_on_start"
    void on_update() override;  // advances the particles

    // Scene fields.
    Sprite sprite;
    int count = 24;
    float lifetime = 0.9f;
    float speed = 3.0f;      // units per second
    float size = 0.4f;       // units
    float gravity = 0.0f;    // units per second squared, downwards
    Color color{1, 1, 1, 1};
    int sorting_order = 0;
    bool play_on_start = false;

private:
    std::vector<Particle> particles_;
};

}  // namespace sp
