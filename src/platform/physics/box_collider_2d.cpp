#include "platform/physics/box_collider_2d.h"

#include <cmath>

namespace sp {

SP_REGISTER(BoxCollider2D)

void BoxCollider2D::reflect(TypeBuilder<BoxCollider2D>& t) {
    t.field("size", &BoxCollider2D::size_)
     .field("offset", &BoxCollider2D::offset_)
     .field("enabled", &BoxCollider2D::enabled_);
}

BoxCollider2D::BoxCollider2D(const BoxCollider2D& other)
    : Component(other), size_(other.size_), offset_(other.offset_), enabled_(other.enabled_) {}

void BoxCollider2D::set_size(Vec2 s) {
    // Drags set the same size every frame: only a real change rebuilds the shape.
    if (s == size_) return;
    size_ = s;
    dirty = true;
}

void BoxCollider2D::set_enabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    dirty = true;
}

Vec2 BoxCollider2D::world_center() const {
    const GameObject& g = object();
    Vec3 p = g.position();
    Vec3 s = g.lossy_scale();
    return {p.x + offset_.x * s.x, p.y + offset_.y * s.y};
}

Vec2 BoxCollider2D::world_size() const {
    Vec3 s = object().lossy_scale();
    return {size_.x * std::fabs(s.x), size_.y * std::fabs(s.y)};
}

bool BoxCollider2D::contains_world_point(Vec2 p) const {
    const GameObject* g = gameObject().get();
    if (!g || !enabled_ || g->pending_destroy() || !g->active_in_hierarchy()) return false;
    Vec2 c = world_center();
    Vec2 sz = world_size();
    if (!(sz.x > 0 && sz.y > 0)) return false;
    return std::fabs(p.x - c.x) <= sz.x / 2 && std::fabs(p.y - c.y) <= sz.y / 2;
}

}  // namespace sp
