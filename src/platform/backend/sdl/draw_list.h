#pragma once
// What one frame shows, flattened from the engine's state into drawing order: world
// sprites and particles by sorting order, then each canvas in hierarchy order, then
// the fade and the advert placeholder. Positions are in output pixels with the origin
// at the top-left, as SDL draws. No SDL here: the list is built and hashed on its own,
// so a frame whose list did not change can be skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/math.h"

namespace sp {
class Engine;
}

namespace sp::sdl {

struct DrawItem {
    enum class Kind : std::uint8_t {
        Sprite,  // textured quad (sprite may be empty: a soft dot for particles)
        Solid,   // coloured quad (an Image without a sprite)
        Text,    // a Text element: text, font_px, wrap_px, outline, scale
        Ring,    // hold-progress ring around a button: progress in [0, 1]
        Fill,    // the whole screen in a colour (fade)
        Advert,  // the advertising placeholder; progress = share of its time left
    };
    Kind kind = Kind::Sprite;
    const SpriteAsset* sprite = nullptr;
    float cx = 0, cy = 0;  // centre, output pixels, y down
    float w = 0, h = 0;    // size in output pixels (unsigned; flips are separate)
    float angle = 0;       // degrees clockwise on screen
    bool flip_x = false, flip_y = false;
    Color color{1, 1, 1, 1};
    // Text
    std::string text;
    float font_px = 0;  // font size at scale 1, output pixels
    float wrap_px = 0;  // rect width at scale 1, output pixels
    float scale = 1;    // object scale applied to the rendered text
    Color outline{1, 1, 1, 0};
    // Ring, Advert
    float progress = 0;
};

struct DrawList {
    int width = 0, height = 0;  // output pixels
    Color background{0.93f, 0.96f, 1.0f, 1.0f};
    std::vector<DrawItem> items;
    bool advert = false;  // the placeholder is up: it takes all input

    // Cheap fingerprint of everything drawn: equal lists draw equal pixels.
    std::uint64_t hash() const;
};

// Fingerprint of one item's look.
std::uint64_t item_hash(const DrawItem& d);

// Builds the list for the engine's current state, laid out for the current
// sp::screen size (set it to the output size first).
DrawList collect_draw_list(Engine& engine);

// Every sprite the scene's objects show or may show (hidden ones included), to load
// ahead of drawing.
std::vector<const SpriteAsset*> scene_sprites(const Engine& engine);

}  // namespace sp::sdl
