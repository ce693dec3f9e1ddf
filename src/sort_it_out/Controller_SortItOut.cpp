#include "sort_it_out/Controller_SortItOut.h"

#include "ads/AdCadence.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"
#include "sort_it_out/MatchObj.h"
#include "presentation/IdleHint.h"

SP_REGISTER(Controller_SortItOut)

void Controller_SortItOut::reflect(sp::TypeBuilder<Controller_SortItOut>& t) {
    t.field("MatchObjects", &Controller_SortItOut::MatchObjects)
        .field("MatchObjectsList", &Controller_SortItOut::MatchObjectsList)
        .field("Shape_1_Match", &Controller_SortItOut::Shape_1_Match)
        .field("Shape_2_Match", &Controller_SortItOut::Shape_2_Match)
        .field("Shape_3_Match", &Controller_SortItOut::Shape_3_Match)
        .field("AudioObject", &Controller_SortItOut::AudioObject)
        .field("audiosource", &Controller_SortItOut::audiosource)
        .field("ShapeObjects", &Controller_SortItOut::ShapeObjects)
        .field("ShapePositions", &Controller_SortItOut::ShapePositions)
        .field("MoveFrom", &Controller_SortItOut::MoveFrom)
        .field("MatchObjPositions", &Controller_SortItOut::MatchObjPositions)
        .field("Shape_1", &Controller_SortItOut::Shape_1)
        .field("Shape_2", &Controller_SortItOut::Shape_2)
        .field("Shape_3", &Controller_SortItOut::Shape_3)
        .static_field("ShapeSprites", &Controller_SortItOut::ShapeSprites)
        .static_field("ObjectSprites", &Controller_SortItOut::ObjectSprites)
        .static_field("UiSounds", &Controller_SortItOut::UiSounds)
        .static_field("matchindex", &Controller_SortItOut::matchindex)
        .op("PopulateObjects", &Controller_SortItOut::PopulateObjects)
        .op("LoadNextLevel", &Controller_SortItOut::LoadNextLevel)
        .op("AssignSprites", &Controller_SortItOut::AssignSprites)
        .op("EnableShapeColliders", &Controller_SortItOut::EnableShapeColliders);
}

namespace {
// Only the tray's pictures click as they pop in.
constexpr int kTrayPlaces = 5;
constexpr int kLevelMatches = 9;
}  // namespace

void Controller_SortItOut::on_create() {
    MatchObjectsList.push_back(Shape_1_Match);
    MatchObjectsList.push_back(Shape_2_Match);
    MatchObjectsList.push_back(Shape_3_Match);
    MatchObjPositions.push_back(Shape_1);
    MatchObjPositions.push_back(Shape_2);
    MatchObjPositions.push_back(Shape_3);
}

void Controller_SortItOut::on_start() {
    AudioObject = sp::find("AudioSource");
    audiosource = AudioObject->get_component<sp::AudioSource>();
    // The very list: the pictures use up this level's slot rows.
    MatchObj::MatchObjPos = MatchObjPositions;
    PopulateObjects();
    auto& hint = object().add_component<IdleHint>();
    hint.Activity = "SortItOut";
    hint.Choose = [this] { return NextHint(); };
}

void Controller_SortItOut::PopulateObjects() {
    CountTowardsAdvertEven();
    start_routine(PopulateShapeobjects());
    AssignSprites();
}

void Controller_SortItOut::LoadNextLevel() {
    CountTowardsAdvertMultipleOfThree();
    PlayAudio("click", UiSounds);
    sp::load_scene(sp::active_scene_name());
}

void Controller_SortItOut::AssignSprites() {
    // Picking from shrinking working lists keeps the three shapes distinct.
    sp::Array<sp::Sprite> shapes = ShapeSprites.copy();
    sp::Array<sp::Array<sp::Sprite>> pictures = ObjectSprites.copy();
    for (int i = 0; i < ShapeObjects.count(); ++i) {
        int k = sp::random_range(0, shapes.count());
        ShapeObjects[i]->get_component<sp::SpriteRenderer>()->sprite = shapes.at(k);
        sp::Array<sp::ObjectRef> row = MatchObjectsList.at(i);
        sp::Array<sp::Sprite> rowPictures = pictures.at(k);
        for (int j = 0; j < MatchObjectsList.count(); ++j)
            row.at(j)->get_component<sp::SpriteRenderer>()->sprite = rowPictures.at(j);
        shapes.remove_at(k);
        pictures.remove_at(k);
    }
}

sp::Routine Controller_SortItOut::PopulateShapeobjects() {
    for (int i = 0; i < ShapeObjects.count(); ++i) {
        sp::ObjectRef shape = ShapeObjects[i];
        shape->set_active(true);
        sp::tween::move_from(shape, MoveFrom, {.time = 0.2f, .ease = sp::Ease::linear, .local = true});
        PlayAudio("Ui_22", UiSounds);
        co_await sp::wait(0.3);

        sp::tween::shake_position(shape, {0, 0.5f, 0}, {.time = 0.3f});
        co_await sp::wait(0.4);

        sp::tween::move_to(shape, ShapePositions.at(i), {.time = 0.5f, .ease = sp::Ease::linear, .local = true});
        co_await sp::wait(0.3);

        sp::tween::shake_scale(shape, {0.2f, 0.2f, 0.2f}, {.time = 0.1f});
        co_await sp::wait(0.1);
    }
    EnableShapeColliders();
    start_routine(PopulateMatchObjects());
}

void Controller_SortItOut::EnableShapeColliders() {
    for (sp::ObjectRef shape : ShapeObjects)
        shape->get_component<sp::BoxCollider2D>()->set_enabled(true);
}

sp::Routine Controller_SortItOut::PopulateMatchObjects() {
    sp::Array<sp::ObjectRef> objects = MatchObjects.copy();
    for (int i = 0; i < objects.count(); ++i) {
        objects[i]->set_active(true);
        sp::tween::scale_from(objects[i], sp::Vec3{0, 0, 0}, {.time = 0.5f});
        if (i < kTrayPlaces) PlayAudio("click", UiSounds);
        co_await sp::wait(0.2);
    }
    for (int i = 0; i < kTrayPlaces; ++i) objects.remove_at(0);
    MatchObjects = objects;
    MatchObj::RemainObjects = objects;
    populated = true;
}

std::optional<HintMove> Controller_SortItOut::NextHint() const {
    if (!populated || matchindex >= kLevelMatches) return std::nullopt;
    for (int r = 0; r < MatchObjectsList.count() && r < ShapeObjects.count(); ++r) {
        for (sp::ObjectRef picture : MatchObjectsList.at(r)) {
            if (!picture.alive() || !picture->active_in_hierarchy()) continue;
            // Waiting pictures are out of the child's reach.
            bool waiting = false;
            for (sp::ObjectRef o : MatchObj::RemainObjects) waiting = waiting || o == picture;
            if (waiting) continue;
            auto match = picture->get_component<MatchObj>();
            auto collider = picture->get_component<sp::BoxCollider2D>();
            if (!match || match->is_placed() || !collider || !collider->enabled()) continue;
            return HintMove{picture, ShapeObjects.at(r), sp::engine().assets().clip("hints/drag_pictures")};
        }
    }
    return std::nullopt;
}

void Controller_SortItOut::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}
