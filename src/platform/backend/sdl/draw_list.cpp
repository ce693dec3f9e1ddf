#include "platform/backend/sdl/draw_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/render/scene_fade.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/ui.h"
#include "platform/services/ads.h"

namespace sp::sdl {
namespace {

// A pressed or disabled button changes how it and everything under it looks.
struct Look {
    float cx = 0, cy = 0;  // centre the press shrinks towards (output pixels)
    float size = 1;        // 0.95 while pressed
    float shade = 1;       // rgb multiplier
    float grey = 0;        // 0..1 towards grey
    float alpha = 1;
};

Color apply(const Look& l, Color c) {
    float lum = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    auto mix = [&](float v) { return (v + (lum - v) * l.grey) * l.shade; };
    return {mix(c.r), mix(c.g), mix(c.b), c.a * l.alpha};
}

class Collector {
public:
    explicit Collector(Engine& e) : engine_(e) {
        list_.width = screen::width();
        list_.height = screen::height();
    }

    DrawList run() {
        camera_ = Camera::main();
        if (camera_) list_.background = camera_->background_;
        for (ObjectRef r : engine_.roots()) walk_world(r);
        std::stable_sort(world_.begin(), world_.end(),
                         [](const Sorted& a, const Sorted& b) { return a.order < b.order; });
        for (auto& s : world_) list_.items.push_back(std::move(s.item));

        std::stable_sort(canvases_.begin(), canvases_.end(), [](const Canvas* a, const Canvas* b) {
            return a->sorting_order < b->sorting_order;
        });
        for (const Canvas* c : canvases_) {
            canvas_ = c;
            walk_ui(c->gameObject(), Look{});
        }
        overlays();
        return std::move(list_);
    }

private:
    struct Sorted {
        int order;
        DrawItem item;
    };

    float flip_y(float screen_y) const { return static_cast<float>(list_.height) - screen_y; }

    void walk_world(ObjectRef r) {
        GameObject* go = r.get();
        if (!go || !go->active_self()) return;
        if (auto c = go->get_component<Canvas>()) {
            canvases_.push_back(c.get());
            return;
        }
        if (camera_) {
            for (const auto& comp : go->components()) {
                if (auto* sr = dynamic_cast<const SpriteRenderer*>(comp.get())) world_sprite(*go, *sr);
                else if (auto* ps = dynamic_cast<const ParticleSystem*>(comp.get())) world_particles(*ps);
            }
        }
        for (ObjectRef child : go->children()) walk_world(child);
    }

    void world_sprite(const GameObject& go, const SpriteRenderer& sr) {
        if (!sr.sprite || sr.color.a <= 0.0f) return;
        float ppu = camera_->pixels_per_unit();
        Vec3 s = camera_->world_to_screen(go.position());
        Vec3 ls = go.lossy_scale();
        Vec2 size = sr.sprite.size();
        DrawItem d;
        d.kind = DrawItem::Kind::Sprite;
        d.sprite = sr.sprite.asset();
        d.cx = s.x;
        d.cy = flip_y(s.y);
        d.w = std::abs(size.x * ls.x) * ppu;
        d.h = std::abs(size.y * ls.y) * ppu;
        d.flip_x = ls.x < 0;
        d.flip_y = ls.y < 0;
        d.angle = -go.world_angle_z();
        d.color = sr.color;
        if (d.w < 0.01f || d.h < 0.01f) return;
        world_.push_back({sr.sorting_order, std::move(d)});
    }

    void world_particles(const ParticleSystem& ps) {
        float ppu = camera_->pixels_per_unit();
        for (const auto& p : ps.particles()) {
            Vec3 s = camera_->world_to_screen(p.position);
            if (auto d = particle(ps, p, s.x, flip_y(s.y), ppu)) world_.push_back({ps.sorting_order, std::move(*d)});
        }
    }

    std::optional<DrawItem> particle(const ParticleSystem& ps, const ParticleSystem::Particle& p, float cx,
                                     float cy, float px_per_unit) const {
        float life = p.lifetime > 0 ? std::clamp(1.0f - p.age / p.lifetime, 0.0f, 1.0f) : 0.0f;
        DrawItem d;
        d.kind = DrawItem::Kind::Sprite;
        d.sprite = ps.sprite.asset();
        d.cx = cx;
        d.cy = cy;
        float side = p.size * px_per_unit;
        d.w = d.h = side;
        if (d.sprite && d.sprite->pixel_width > 0 && d.sprite->pixel_height > 0) {
            float aspect = static_cast<float>(d.sprite->pixel_width) / static_cast<float>(d.sprite->pixel_height);
            if (aspect >= 1) d.h = side / aspect;
            else d.w = side * aspect;
        }
        d.angle = -p.angle;
        d.color = ps.color;
        d.color.a *= life;
        if (d.color.a <= 0.004f || side < 0.25f) return std::nullopt;
        return d;
    }

    // Output-pixel centre of a UI element, after the press shrink of buttons above it.
    std::pair<float, float> ui_centre(Vec3 canvas_point, const Look& look) const {
        Vec2 s = canvas_->canvas_to_screen(canvas_point);
        float x = s.x, y = flip_y(s.y);
        return {look.cx + (x - look.cx) * look.size, look.cy + (y - look.cy) * look.size};
    }

    void walk_ui(ObjectRef r, Look look) {
        GameObject* go = r.get();
        if (!go || !go->active_self()) return;
        if (go->ref() != canvas_->gameObject() && go->get_component<Canvas>()) {
            return;  // a nested canvas draws in its own turn
        }
        float k = canvas_->scale_factor() * look.size;
        Vec3 ls = go->lossy_scale();
        auto [cx, cy] = ui_centre(go->position(), look);
        float angle = -go->world_angle_z();

        const Button* button = nullptr;
        if (auto b = go->get_component<Button>()) {
            button = b.get();
            Look inner = look;
            inner.cx = cx;
            inner.cy = cy;
            if (!button->enabled()) {
                inner.grey = 1 - (1 - inner.grey) * 0.3f;
                inner.alpha *= 0.5f;
            } else if (button->pressed()) {
                inner.size *= 0.95f;
                inner.shade *= 0.82f;
            }
            look = inner;
            k = canvas_->scale_factor() * look.size;
        }

        for (const auto& comp : go->components()) {
            const Component* c = comp.get();
            if (auto* img = dynamic_cast<const Image*>(c)) {
                image(*img, cx, cy, k, ls, angle, look);
            } else if (auto* txt = dynamic_cast<const Text*>(c)) {
                text(*txt, cx, cy, k, ls, angle, look);
            } else if (auto* ps = dynamic_cast<const ParticleSystem*>(c)) {
                for (const auto& p : ps->particles()) {
                    auto [px, py] = ui_centre(p.position, look);
                    if (auto d = particle(*ps, p, px, py, k)) {
                        d->color = apply(look, d->color);
                        list_.items.push_back(std::move(*d));
                    }
                }
            } else if (auto* sr = dynamic_cast<const SpriteRenderer*>(c)) {
                // A sprite under a canvas: its pixels are canvas units.
                if (!sr->sprite) continue;
                DrawItem d;
                d.sprite = sr->sprite.asset();
                d.cx = cx;
                d.cy = cy;
                d.w = std::abs(static_cast<float>(d.sprite->pixel_width) * ls.x) * k;
                d.h = std::abs(static_cast<float>(d.sprite->pixel_height) * ls.y) * k;
                d.flip_x = ls.x < 0;
                d.flip_y = ls.y < 0;
                d.angle = angle;
                d.color = apply(look, sr->color);
                list_.items.push_back(std::move(d));
            }
        }
        for (ObjectRef child : go->children()) walk_ui(child, look);

        if (button && button->enabled() && button->pressed() && button->hold_seconds > 0) {
            Vec2 hs = button->hit_size();
            DrawItem d;
            d.kind = DrawItem::Kind::Ring;
            d.sprite = engine_.assets().sprite("ui/ring").asset();
            d.cx = cx;
            d.cy = cy;
            d.w = d.h = std::max(std::abs(hs.x), std::abs(hs.y)) * canvas_->scale_factor() * 1.12f;
            double held = engine_.time() - button->pressed_since;
            d.progress = std::clamp(static_cast<float>(held / button->hold_seconds), 0.0f, 1.0f);
            d.color = {1.0f, 0.78f, 0.25f, 1.0f};
            list_.items.push_back(std::move(d));
        }
    }

    void image(const Image& img, float cx, float cy, float k, Vec3 ls, float angle, const Look& look) {
        if (img.color.a <= 0) return;
        DrawItem d;
        d.cx = cx;
        d.cy = cy;
        d.w = std::abs(img.size.x * ls.x) * k;
        d.h = std::abs(img.size.y * ls.y) * k;
        d.flip_x = ls.x < 0;
        d.flip_y = ls.y < 0;
        d.angle = angle;
        d.color = apply(look, img.color);
        if (img.sprite) {
            d.kind = DrawItem::Kind::Sprite;
            d.sprite = img.sprite.asset();
            if (img.preserve_aspect && d.sprite->pixel_width > 0 && d.sprite->pixel_height > 0 && d.h > 0) {
                float aspect = static_cast<float>(d.sprite->pixel_width) / static_cast<float>(d.sprite->pixel_height);
                if (d.w / d.h > aspect) d.w = d.h * aspect;
                else d.h = d.w / aspect;
            }
        } else {
            d.kind = DrawItem::Kind::Solid;
        }
        if (d.w < 0.01f || d.h < 0.01f) return;
        list_.items.push_back(std::move(d));
    }

    void text(const Text& t, float cx, float cy, float k, Vec3 ls, float angle, const Look& look) {
        if (t.text.empty() || t.color.a <= 0 || t.font_size <= 0) return;
        DrawItem d;
        d.kind = DrawItem::Kind::Text;
        d.text = t.text;
        d.cx = cx;
        d.cy = cy;
        d.font_px = t.font_size * canvas_->scale_factor();
        d.wrap_px = t.size.x * canvas_->scale_factor();
        d.scale = std::abs(ls.y) * look.size;
        d.flip_x = ls.x < 0;
        d.flip_y = ls.y < 0;
        d.w = std::abs(t.size.x * ls.x) * k;
        d.h = std::abs(t.size.y * ls.y) * k;
        d.angle = angle;
        d.color = apply(look, t.color);
        d.outline = t.outline;
        d.outline.a *= look.alpha;
        if (d.scale < 0.01f || d.font_px < 1) return;
        list_.items.push_back(std::move(d));
    }

    void overlays() {
        if (SceneFade* fade = SceneFade::current()) {
            Color c = fade->overlay();
            if (c.a > 0.002f) {
                DrawItem d;
                d.kind = DrawItem::Kind::Fill;
                d.color = c;
                list_.items.push_back(std::move(d));
            }
        }
        if (auto* ads = dynamic_cast<TestAdService*>(&ad_service())) {
            double now = engine_.time();
            if (ads->showing(now)) {
                DrawItem d;
                d.kind = DrawItem::Kind::Advert;
                d.sprite = engine_.assets().sprite("ui/advert").asset();
                d.cx = static_cast<float>(list_.width) / 2;
                d.cy = static_cast<float>(list_.height) / 2;
                d.w = static_cast<float>(list_.width);
                d.h = static_cast<float>(list_.height);
                d.color = {0.86f, 0.90f, 0.97f, 1.0f};
                d.progress = std::clamp(static_cast<float>((ads->showing_until() - now) / TestAdService::kShowSeconds),
                                        0.0f, 1.0f);
                list_.items.push_back(std::move(d));
                list_.advert = true;
            }
        }
    }

    Engine& engine_;
    DrawList list_;
    Camera* camera_ = nullptr;
    const Canvas* canvas_ = nullptr;
    std::vector<Sorted> world_;
    std::vector<const Canvas*> canvases_;
};

struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void f(float v) { bytes(&v, sizeof v); }
    void i(std::uint64_t v) { bytes(&v, sizeof v); }
    void c(Color v) { f(v.r), f(v.g), f(v.b), f(v.a); }
};

}  // namespace

std::uint64_t item_hash(const DrawItem& d) {
    Hasher x;
    x.i(static_cast<std::uint64_t>(d.kind) | (d.flip_x ? 0x100u : 0u) | (d.flip_y ? 0x200u : 0u));
    x.i(reinterpret_cast<std::uintptr_t>(d.sprite));
    x.f(d.cx), x.f(d.cy), x.f(d.w), x.f(d.h), x.f(d.angle);
    x.c(d.color);
    if (d.kind == DrawItem::Kind::Text) {
        x.i(d.text.size());
        x.bytes(d.text.data(), d.text.size());
        x.f(d.font_px), x.f(d.wrap_px), x.f(d.scale);
        x.c(d.outline);
    }
    x.f(d.progress);
    return x.h;
}

std::uint64_t DrawList::hash() const {
    Hasher x;
    x.i(static_cast<std::uint64_t>(width) << 32 | static_cast<std::uint32_t>(height));
    x.c(background);
    for (const DrawItem& d : items) x.i(item_hash(d));
    return x.h;
}

DrawList collect_draw_list(Engine& engine) { return Collector(engine).run(); }

std::vector<const SpriteAsset*> scene_sprites(const Engine& engine) {
    std::vector<const SpriteAsset*> out;
    engine.for_each_object([&](GameObject& go) {
        for (const auto& comp : go.components()) {
            const Component* c = comp.get();
            const SpriteAsset* s = nullptr;
            if (auto* sr = dynamic_cast<const SpriteRenderer*>(c)) s = sr->sprite.asset();
            else if (auto* img = dynamic_cast<const Image*>(c)) s = img->sprite.asset();
            else if (auto* ps = dynamic_cast<const ParticleSystem*>(c)) s = ps->sprite.asset();
            if (s && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        }
    });
    return out;
}

}  // namespace sp::sdl
