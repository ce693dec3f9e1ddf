#include "sort_it_out/MatchObj.h"

#include "common/Counting.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/input/pointer.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/render/camera.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"
#include "sort_it_out/Controller_SortItOut.h"
#include "sort_it_out/MatchObjHandler.h"

SP_REGISTER(MatchObj)

void MatchObj::reflect(sp::TypeBuilder<MatchObj>& t) {
    t.field("IsDragable", &MatchObj::IsDragable)
        .field("InitialPos", &MatchObj::InitialPos)
        .field("screenPoint", &MatchObj::screenPoint)
        .field("offset", &MatchObj::offset)
        .field("InitialColliderSize", &MatchObj::InitialColliderSize)
        .field("VacantPos", &MatchObj::VacantPos)
        .field("tempObj", &MatchObj::tempObj)
        .field("AudioObject", &MatchObj::AudioObject)
        .field("audiosource", &MatchObj::audiosource)
        .static_field("AppreciateSounds", &MatchObj::AppreciateSounds)
        .static_field("EncrougeClips", &MatchObj::EncrougeClips)
        .static_field("ObjectSounds", &MatchObj::ObjectSounds)
        .static_field("UiClips", &MatchObj::UiClips)
        .static_field("MatchObjPos", &MatchObj::MatchObjPos)
        .static_field("RemainObjects", &MatchObj::RemainObjects)
        .op("MoveTOVacant", &MatchObj::MoveTOVacant);
}

namespace {
// The picture is held this far below-left of the finger's grip point.
constexpr sp::Vec3 kLift{0.1f, 0.1f, 0.1f};
// While dragged the picture's collider shrinks to a point, so only the shape under the
// picture's centre reports contact.
constexpr sp::Vec2 kDragColliderSize{0.1f, 0.1f};
constexpr float kDropReach = 10.0f;
constexpr int kLevelMatches = 9;
constexpr int kSlotsPerRow = 3;
constexpr int kDraggedOrder = 3;
constexpr int kPlacedOrder = 1;
}  // namespace

void MatchObj::on_create() {
    // The count restarts with the level's first picture. A quick child may drop a
    // picture on its shape while the others still pop in: that match is counted
    // already, and clearing it would leave the level one short of nine for good.
    for (const sp::Array<sp::Vec3>& row : MatchObjPos)
        if (row.count() < kSlotsPerRow) return;
    Controller_SortItOut::matchindex = 0;
}

void MatchObj::on_start() {
    AudioObject = sp::find("AudioSource");
    audiosource = AudioObject->get_component<sp::AudioSource>();
    InitialPos = object().local_position();
    InitialColliderSize = get_component<sp::BoxCollider2D>()->size();
}

void MatchObj::on_update() {
    if (!celebrating && Controller_SortItOut::matchindex == kLevelMatches) {
        celebrating = true;
        start_routine(MatchCompleted());
    }
}

void MatchObj::on_contact(sp::ObjectRef other) {
    // Only the shapes are places to drop on. A placed picture sits on its row, and
    // crossing it last would otherwise turn a drop on the right row into a miss.
    sp::ObjectRef parent = object().parent();
    if (!parent.alive()) return;
    auto handler = parent->get_component<MatchObjHandler>();
    if (!handler) return;
    for (sp::ObjectRef s : handler->shapeObjs)
        if (s == other) tempObj = other;
}

void MatchObj::on_touch_down() {
    // A placed picture still names itself but stays in its slot: moving it again would
    // count it twice.
    PlayAudio(get_component<sp::SpriteRenderer>()->sprite.name(), ObjectSounds);
    if (placed) return;
    IsDragable = true;
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
    sp::Vec2 touch = sp::pointer_position();
    screenPoint = cam->world_to_screen(object().position() - kLift);
    offset = object().position() - cam->screen_to_world({touch.x, touch.y, screenPoint.z});
}

void MatchObj::on_drag() {
    if (!IsDragable) return;
    sp::Camera* cam = sp::Camera::main();
    if (!cam) return;
    get_component<sp::BoxCollider2D>()->set_size(kDragColliderSize);
    sp::Vec2 touch = sp::pointer_position();
    object().set_position(cam->screen_to_world({touch.x, touch.y, screenPoint.z}) + offset + kLift);
    get_component<sp::SpriteRenderer>()->sorting_order = kDraggedOrder;
}

void MatchObj::on_release() {
    if (placed) return;
    start_routine(CheckMatch());
}

// The child never let go: home as on a miss, with no word of encouragement and no count.
void MatchObj::on_cancel() {
    if (placed || !IsDragable) return;
    IsDragable = false;
    tempObj = {};
    start_routine(MoveToInitial());
}

sp::Routine MatchObj::CheckMatch() {
    bool matched = false;
    IsDragable = false;

    sp::ObjectRef shape;
    sp::Array<sp::ObjectRef> shapes = object().parent()->get_component<MatchObjHandler>()->shapeObjs;
    for (sp::ObjectRef s : shapes.copy()) {
        if (!tempObj || tempObj != s) continue;
        if (sp::distance(s->local_position(), object().local_position()) > kDropReach) continue;
        if (object().name() == s->name() + "_Match") {
            matched = true;
            shape = s;
            break;
        }
        audiosource->set_clip(EncrougeClips.at(sp::random_range(0, EncrougeClips.count())));
        audiosource->play();
    }

    if (!matched) {
        start_routine(MoveToInitial());
        co_return;
    }

    // The row digit is the seventh character of the shape's name.
    const std::string shapeName = shape->name();
    int row = (shapeName.size() > 6) ? shapeName[6] - '0' : 0;
    sp::Array<sp::Vec3> slots = MatchObjPos.at(row - 1).copy();
    if (slots.empty()) {
        // No free slot in that row (a scene that breaks the naming rule): nowhere to go.
        start_routine(MoveToInitial());
        co_return;
    }

    placed = true;
    sp::tween::move_to(gameObject(), slots[0], {.time = 0.2f, .local = true});
    get_component<sp::SpriteRenderer>()->sorting_order = kPlacedOrder;
    CountUp(Controller_SortItOut::matchindex);
    if (Controller_SortItOut::matchindex == kLevelMatches) {
        co_await sp::wait(0.5);
        PlayAudio("level_complete", UiClips);
        co_await sp::wait(1.0);
        audiosource->set_clip(AppreciateSounds.at(sp::random_range(0, AppreciateSounds.count())));
        audiosource->play();
    }
    slots.remove_at(0);
    MatchObjPos[row - 1] = slots;
    MoveTOVacant();
    tempObj = {};
}

void MatchObj::MoveTOVacant() {
    // Pictures of a level that has been reloaded away are gone; only live ones can move in.
    sp::Array<sp::ObjectRef> waiting{std::vector<sp::ObjectRef>{}};
    for (sp::ObjectRef o : RemainObjects)
        if (o.alive()) waiting.push_back(o);
    if (!waiting.empty()) {
        int k = sp::random_range(0, waiting.count());
        VacantPos = InitialPos;
        sp::tween::move_to(waiting[k], VacantPos, {.time = 0.5f, .local = true});
        waiting[k]->get_component<MatchObj>()->InitialPos = VacantPos;
        waiting.remove_at(k);
    }
    RemainObjects = waiting;
}

sp::Routine MatchObj::MoveToInitial() {
    object().set_local_euler_angles({0, 0, 0});
    get_component<sp::BoxCollider2D>()->set_enabled(false);
    sp::tween::move_to(gameObject(), InitialPos, {.time = 0.5f, .ease = sp::Ease::easeInOutExpo, .local = true});
    co_await sp::wait(0.6);
    auto collider = get_component<sp::BoxCollider2D>();
    collider->set_enabled(true);
    collider->set_size(InitialColliderSize);
}

sp::Routine MatchObj::MatchCompleted() {
    get_component<sp::Rigidbody2D>()->set_gravity_scale(-0.3f);
    co_await sp::wait(0.3);
    get_component<sp::Rigidbody2D>()->set_gravity_scale(0.5f);
    co_await sp::wait(2.5);
    sp::load_scene(sp::active_scene_name());
}

void MatchObj::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}
