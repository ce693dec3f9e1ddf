#include "platform/physics/physics_system.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/box_collider_2d.h"
#include "platform/physics/rigidbody_2d.h"

namespace sp {

namespace {

PhysicsSystem* g_current = nullptr;

// A body's user data is one pointer wide: it points at its object's handle, which
// does not fit in 32 bits.
const ObjectRef& owner_of(b2Body* body) {
    return *reinterpret_cast<const ObjectRef*>(body->GetUserData().pointer);
}

struct Shape {
    float hw = 0, hh = 0, cx = 0, cy = 0;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// The collider's box relative to its object, in world units; nullopt when it makes
// no contact (disabled, or folded to zero size).
std::optional<Shape> wanted_shape(const BoxCollider2D& c, Vec3 world_scale) {
    if (!c.enabled()) return std::nullopt;
    Shape s{c.size().x * std::fabs(world_scale.x) / 2, c.size().y * std::fabs(world_scale.y) / 2,
            c.offset().x * world_scale.x, c.offset().y * world_scale.y};
    if (!(s.hw > 0 && s.hh > 0) || !std::isfinite(s.hw) || !std::isfinite(s.hh) || !std::isfinite(s.cx) ||
        !std::isfinite(s.cy))
        return std::nullopt;
    return s;
}

// Fixtures carry no density (a tiny box would make a degenerate mass), so a dynamic
// body gets a unit mass of its own; Box2D resets it whenever fixtures change.
void give_unit_mass(b2Body* body) {
    if (body->GetType() != b2_dynamicBody) return;
    b2MassData md;
    md.mass = 1.0f;
    md.center.SetZero();
    md.I = 0.0f;
    body->SetMassData(&md);
}

void set_box(b2PolygonShape& poly, const Shape& s) {
    poly.SetAsBox(s.hw, s.hh, b2Vec2(s.cx, s.cy), 0.0f);
    // No skin: sensors overlap exactly where the boxes do, as hit tests see them.
    poly.m_radius = 0.0f;
}

}  // namespace

struct PhysicsSystem::Impl : b2ContactListener {
    struct ColliderSlot {
        BoxCollider2D* collider;  // valid while the entry's object lives
        b2Fixture* fixture = nullptr;
        Shape shape;
    };
    struct Entry {
        ObjectRef obj;
        std::unique_ptr<ObjectRef> body_owner;  // what the body's user data points at
        b2Body* body = nullptr;
        Rigidbody2D* rb = nullptr;
        std::vector<ColliderSlot> colliders;
        b2Vec2 body_xy{0, 0};  // where we last put the body or found it after a step
        Vec2 obj_xy{};         // the object's position as we last wrote or read it
        float gravity_scale = 1.0f;
        bool enabled = true;
    };
    struct Contact {
        ObjectRef a, b;
        BoxCollider2D* ca;
        BoxCollider2D* cb;
    };

    explicit Impl(Engine& e) : engine(e), world(b2Vec2(0.0f, -9.81f)) {
        world.SetContactListener(this);
        // Sensors only: nothing to sweep (teleports are not swept anyway).
        world.SetContinuousPhysics(false);
    }

    // Called inside Step, with the world locked: only record.
    void BeginContact(b2Contact* c) override {
        b2Fixture* fa = c->GetFixtureA();
        b2Fixture* fb = c->GetFixtureB();
        contacts.push_back({owner_of(fa->GetBody()), owner_of(fb->GetBody()),
                            reinterpret_cast<BoxCollider2D*>(fa->GetUserData().pointer),
                            reinterpret_cast<BoxCollider2D*>(fb->GetUserData().pointer)});
    }

    Entry* find(ObjectRef r) {
        for (Entry& e : entries)
            if (e.obj == r) return &e;
        return nullptr;
    }

    void adopt(GameObject& g);
    void sync(Entry& e, GameObject& g);
    void destroy_entry(std::size_t i);
    void deliver();

    Engine& engine;
    b2World world;
    std::vector<Entry> entries;
    std::vector<ObjectRef> pending;  // objects that got a collider or a rigidbody
    std::vector<Contact> contacts;
    std::vector<Contact> delivering;
};

void PhysicsSystem::Impl::adopt(GameObject& g) {
    Entry* e = find(g.ref());
    if (!e) {
        entries.emplace_back();
        e = &entries.back();
        e->obj = g.ref();
    }
    const TypeInfo& box_type = type_info_of<BoxCollider2D>();
    const TypeInfo& rb_type = type_info_of<Rigidbody2D>();
    for (const auto& c : g.components()) {
        if (&c->type_info() == &rb_type && !e->rb) {
            e->rb = static_cast<Rigidbody2D*>(c.get());
        } else if (&c->type_info() == &box_type) {
            auto* box = static_cast<BoxCollider2D*>(c.get());
            bool known = std::any_of(e->colliders.begin(), e->colliders.end(),
                                     [&](const ColliderSlot& s) { return s.collider == box; });
            if (!known) e->colliders.push_back({box});
        }
    }

    const Vec3 p = g.position();
    if (!e->body) {
        b2BodyDef def;
        def.type = e->rb ? b2_dynamicBody : b2_kinematicBody;
        if (std::isfinite(p.x) && std::isfinite(p.y)) def.position.Set(p.x, p.y);
        def.fixedRotation = true;
        // A sleeping pair stops reporting; bodies here are few.
        def.allowSleep = false;
        def.gravityScale = e->rb ? e->rb->gravity_scale_ : 1.0f;
        e->body_owner = std::make_unique<ObjectRef>(g.ref());
        def.userData.pointer = reinterpret_cast<std::uintptr_t>(e->body_owner.get());
        e->body = world.CreateBody(&def);
        give_unit_mass(e->body);
        e->body_xy = def.position;
        e->obj_xy = p.xy();
        e->gravity_scale = def.gravityScale;
    } else if (e->rb && e->body->GetType() != b2_dynamicBody) {
        e->body->SetType(b2_dynamicBody);
        give_unit_mass(e->body);
        e->body->SetGravityScale(e->rb->gravity_scale_);
        e->gravity_scale = e->rb->gravity_scale_;
    }
    if (e->rb && e->rb->has_pending_velocity_) {
        e->body->SetLinearVelocity(b2Vec2(e->rb->pending_velocity_.x, e->rb->pending_velocity_.y));
        e->rb->has_pending_velocity_ = false;
    }
    for (ColliderSlot& s : e->colliders) s.collider->body = e->body;
}

// Brings one body in line with its object before the step.
void PhysicsSystem::Impl::sync(Entry& e, GameObject& g) {
    b2Body* body = e.body;
    const Vec3 pos = g.position();
    // A position out of range would poison the broad phase: such a body sits out.
    const bool placeable = std::isfinite(pos.x) && std::isfinite(pos.y);
    const bool active = g.active_in_hierarchy() && !g.pending_destroy() && placeable;
    if (!active) {
        if (e.enabled) {
            body->SetEnabled(false);
            e.enabled = false;
        }
        return;
    }

    const Vec3 world_scale = g.lossy_scale();
    const bool moved = pos.xy() != e.obj_xy || !e.enabled;
    bool reshaped = false;
    bool refixtured = false;

    for (ColliderSlot& s : e.colliders) {
        BoxCollider2D& c = *s.collider;
        c.dirty = false;
        std::optional<Shape> want = wanted_shape(c, world_scale);
        if (!want) {
            if (s.fixture) {
                body->DestroyFixture(s.fixture);
                s.fixture = nullptr;
                refixtured = true;
            }
            continue;
        }
        if (!s.fixture) {
            b2PolygonShape poly;
            set_box(poly, *want);
            b2FixtureDef fd;
            fd.shape = &poly;
            fd.isSensor = true;
            fd.density = 0.0f;
            fd.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
            s.fixture = body->CreateFixture(&fd);
            s.shape = *want;
            refixtured = true;
        } else if (!(s.shape == *want)) {
            // Reshaped in place, so a pair that still overlaps does not begin again.
            set_box(*static_cast<b2PolygonShape*>(s.fixture->GetShape()), *want);
            s.shape = *want;
            reshaped = true;
        }
    }

    if (refixtured) {
        give_unit_mass(body);
        body->SetAwake(true);
    }
    if (!e.enabled) {
        body->SetEnabled(true);
        e.enabled = true;
    }
    if (moved || reshaped) {
        // A moved object teleports its body; a reshaped one refreshes its bounds.
        b2Vec2 target = moved ? b2Vec2(pos.x, pos.y) : body->GetPosition();
        body->SetTransform(target, 0.0f);
        body->SetAwake(true);
        e.body_xy = target;
        e.obj_xy = pos.xy();
    }
    if (e.rb && e.rb->gravity_scale_ != e.gravity_scale) {
        body->SetGravityScale(e.rb->gravity_scale_);
        body->SetAwake(true);
        e.gravity_scale = e.rb->gravity_scale_;
    }
}

void PhysicsSystem::Impl::destroy_entry(std::size_t i) {
    Entry& e = entries[i];
    if (e.obj.alive())
        for (ColliderSlot& s : e.colliders) s.collider->body = nullptr;
    if (e.body) world.DestroyBody(e.body);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
}

void PhysicsSystem::Impl::deliver() {
    auto fit = [](ObjectRef r, const BoxCollider2D* c) {
        const GameObject* g = r.get();
        return g && !g->pending_destroy() && g->active_in_hierarchy() && c->enabled();
    };
    // Every component of a hears of b; handlers may destroy, hide, add or disable.
    auto notify = [&](ObjectRef a, ObjectRef b) {
        if (GameObject* g = a.get()) engine.start_pending(*g);
        for (std::size_t i = 0;; ++i) {
            GameObject* g = a.get();
            if (!g || g->pending_destroy() || !g->active_in_hierarchy() || i >= g->components().size()) break;
            g->components()[i]->on_contact(b);
        }
    };
    delivering.swap(contacts);
    for (const Contact& c : delivering) {
        if (!fit(c.a, c.ca) || !fit(c.b, c.cb)) continue;
        notify(c.a, c.b);
        if (!fit(c.a, c.ca) || !fit(c.b, c.cb)) continue;
        notify(c.b, c.a);
    }
    delivering.clear();
}

PhysicsSystem::PhysicsSystem(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {
    impl_->entries.reserve(64);
    impl_->contacts.reserve(32);
    impl_->delivering.reserve(32);
    g_current = this;
}

PhysicsSystem::~PhysicsSystem() {
    Engine& engine = impl_->engine;
    if (Engine::exists() && &Engine::get() == &engine) engine.remove_system(this);
    for (Impl::Entry& e : impl_->entries)
        if (e.obj.alive())
            for (auto& s : e.colliders) s.collider->body = nullptr;
    if (g_current == this) g_current = nullptr;
}

PhysicsSystem* PhysicsSystem::current() { return g_current; }

void PhysicsSystem::component_added(Component& c) {
    const TypeInfo& t = c.type_info();
    if (&t != &type_info_of<BoxCollider2D>() && &t != &type_info_of<Rigidbody2D>()) return;
    // Fields are set after this call (scene load, add_component): build at the next step.
    impl_->pending.push_back(c.gameObject());
}

void PhysicsSystem::object_destroyed(GameObject& obj) {
    auto& entries = impl_->entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].obj == obj.ref()) {
            impl_->destroy_entry(i);
            return;
        }
}

void PhysicsSystem::run_phase(Phase p) {
    if (p != Phase::Physics) return;
    Impl& m = *impl_;

    for (ObjectRef r : m.pending)
        if (GameObject* g = r.get(); g && !g->pending_destroy()) m.adopt(*g);
    m.pending.clear();

    for (std::size_t i = 0; i < m.entries.size();) {
        GameObject* g = m.entries[i].obj.get();
        if (!g) {
            m.destroy_entry(i);
            continue;
        }
        m.sync(m.entries[i], *g);
        ++i;
    }

    m.world.Step(m.engine.delta_time(), 8, 3);

    // Dynamic bodies move their objects: x and y only, z stays.
    for (Impl::Entry& e : m.entries) {
        if (!e.rb || !e.enabled) continue;
        b2Vec2 bp = e.body->GetPosition();
        if (bp == e.body_xy) continue;
        GameObject* g = e.obj.get();
        if (!g) continue;
        g->set_position({bp.x, bp.y, g->position().z});
        e.body_xy = bp;
        e.obj_xy = g->position().xy();
    }

    m.deliver();
}

void PhysicsSystem::set_gravity(Vec2 g) { impl_->world.SetGravity(b2Vec2(g.x, g.y)); }

int PhysicsSystem::body_count() const { return impl_->world.GetBodyCount(); }

std::optional<Vec2> PhysicsSystem::velocity_of(const Rigidbody2D& rb) const {
    Impl::Entry* e = impl_->find(rb.gameObject());
    if (!e || !e->body || e->rb != &rb) return std::nullopt;
    b2Vec2 v = e->body->GetLinearVelocity();
    return Vec2{v.x, v.y};
}

bool PhysicsSystem::set_velocity_of(const Rigidbody2D& rb, Vec2 v) {
    Impl::Entry* e = impl_->find(rb.gameObject());
    if (!e || !e->body || e->rb != &rb) return false;
    e->body->SetLinearVelocity(b2Vec2(v.x, v.y));
    e->body->SetAwake(true);
    return true;
}

}  // namespace sp
