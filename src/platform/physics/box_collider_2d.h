#pragma once
// 2D box collider: a trigger box that takes touches and reports contacts.
// Every collider is a sensor: overlaps are reported (on_contact of every component of
// both objects, when they begin to overlap), nothing pushes anything. A disabled
// collider takes no touch and no contact. A pair needs a Rigidbody2D on at least one
// side to make contact (as in Box2D).
#include "platform/core/math.h"
#include "platform/core/reflection.h"

namespace sp {

class BoxCollider2D : public Component {
    SP_COMPONENT(BoxCollider2D)
public:
    BoxCollider2D() = default;
    // A copy (a copied template) gets a body of its own.
    BoxCollider2D(const BoxCollider2D& other);

    // Size in the object's local units (scaled by its world scale); scene field "size".
    Vec2 size() const { return size_; }
    void set_size(Vec2 s);
    // Scene field "offset": centre relative to the object, local units.
    Vec2 offset() const { return offset_; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool e);

    // World-space box (centre, full size) as it is now; rotation ignored for hits.
    Vec2 world_center() const;
    Vec2 world_size() const;
    bool contains_world_point(Vec2 p) const;

    // Scene fields: "size" [w, h] (default [1, 1]), "offset", "enabled" (default true).
    Vec2 size_{1, 1};
    Vec2 offset_{};
    bool enabled_ = true;
    void* body = nullptr;    // physics bookkeeping (owned by the physics system)
    bool dirty = true;       // shape must be rebuilt
};

}  // namespace sp
