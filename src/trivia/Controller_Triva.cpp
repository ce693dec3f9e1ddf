#include "trivia/Controller_Triva.h"

#include <cctype>

#include "ads/AdsScript.h"
#include "common/PlayAudio.h"
#include "platform/core/engine.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"
#include "trivia/TrivaObject.h"

SP_REGISTER(Controller_Triva)

void Controller_Triva::reflect(sp::TypeBuilder<Controller_Triva>& t) {
    t.field("ShapeObjects", &Controller_Triva::ShapeObjects)
        .field("Trolly", &Controller_Triva::Trolly)
        .field("QuestionShape", &Controller_Triva::QuestionShape)
        .field("TouchThe", &Controller_Triva::TouchThe)
        .field("ShapedObj", &Controller_Triva::ShapedObj)
        .field("touchthe", &Controller_Triva::touchthe)
        .field("shapedobj", &Controller_Triva::shapedobj)
        .field("AudioObject", &Controller_Triva::AudioObject)
        .field("audiosource", &Controller_Triva::audiosource)
        .field("ShapeTexts", &Controller_Triva::ShapeTexts)
        .field("questionshapes", &Controller_Triva::questionshapes)
        .static_field("ObjectSprites", &Controller_Triva::ObjectSprites)
        .static_field("UiClips", &Controller_Triva::UiClips)
        .static_field("ShapeNameClips", &Controller_Triva::ShapeNameClips)
        .op("AskQuestion", &Controller_Triva::AskQuestion)
        .op("PlayTrivashape", &Controller_Triva::PlayTrivashape)
        .op("RemoveQuestion", &Controller_Triva::RemoveQuestion)
        .op("DisableColliders", &Controller_Triva::DisableColliders)
        .op("EnableColliders", &Controller_Triva::EnableColliders);
}

namespace {
// The trolley's speed to the left, world units per second.
constexpr float kTrollySpeed = 5.0f;
}  // namespace

void Controller_Triva::on_start() {
    // Every game starts with an empty trolley, also when the last one was left during
    // its ride (home pressed after the fifth answer), which leaves the count at 5.
    TrivaObject::TrivaIndex = 0;
    AudioObject = sp::find("AudioSource");
    audiosource = AudioObject->get_component<sp::AudioSource>();
    sp::debug_log(ObjectSprites.count());
    start_routine(PopulateObjects());
    TrivaObject::AskedShape = QuestionShape;
    auto& hint = object().add_component<IdleHint>();
    hint.Activity = "Trivia";
    hint.Choose = [this] { return NextHint(); };
}

std::optional<HintMove> Controller_Triva::NextHint() const {
    if (TrivaObject::TrivaIndex >= 5 || !QuestionShape) return std::nullopt;
    const std::string asked = QuestionShape->text;
    if (asked.empty()) return std::nullopt;
    std::string key = asked;
    key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    sp::AudioClip name;
    for (const sp::AudioClip& clip : ShapeNameClips)
        if (clip.valid() && clip.name() == key) name = clip;
    for (sp::ObjectRef answer : ShapeObjects) {
        if (!answer.alive() || !answer->active_in_hierarchy() || answer->name() != asked) continue;
        auto collider = answer->get_component<sp::BoxCollider2D>();
        if (!collider || !collider->enabled()) continue;
        return HintMove{answer, {}, name};
    }
    return std::nullopt;
}

void Controller_Triva::on_update() {
    if (TrivaObject::TrivaIndex == 5) start_routine(MoveTrolly());
}

sp::Routine Controller_Triva::PopulateObjects() {
    // Stays aligned with ShapeTexts, entry for entry, as both lose the dealt shape.
    sp::Array<sp::Array<sp::Sprite>> TempObjSprites = ObjectSprites.copy();
    for (int i = 0; i < ShapeObjects.count(); ++i) {
        // More answer objects than shapes would need a shape twice: leave the rest out.
        if (ShapeTexts.empty()) break;
        int k = sp::random_range(0, TempObjSprites.count());
        int p = sp::random_range(0, TempObjSprites.at(k).count());
        sp::ObjectRef answer = ShapeObjects.at(i);
        answer->set_active(true);
        sp::tween::scale_from(answer, sp::Vec3{0, 0, 0}, {.time = 0.2f, .ease = sp::Ease::linear});
        PlayAudio("click", UiClips);
        answer->get_component<sp::SpriteRenderer>()->sprite = TempObjSprites.at(k).at(p);
        answer->set_name(ShapeTexts.at(k));
        questionshapes.push_back(ShapeTexts.at(k));
        sp::debug_log(k);
        ShapeTexts.remove_at(k);
        TempObjSprites.remove_at(k);
        co_await sp::wait(0.2);
    }
    start_routine(AskShape());
    co_await sp::wait(1.5);
    EnableColliders();
}

void Controller_Triva::AskQuestion() { start_routine(AskShape()); }

sp::Routine Controller_Triva::AskShape() {
    if (questionshapes.empty()) co_return;
    int Temp = sp::random_range(0, questionshapes.count());
    // One character per frame: each wait lasts at least a frame.
    std::string first = touchthe, second = shapedobj;
    for (char c : first) {
        TouchThe->text += c;
        co_await sp::wait(0.01);
    }
    for (char c : second) {
        ShapedObj->text += c;
        co_await sp::wait(0.01);
    }
    std::string asked = questionshapes.at(Temp);
    for (char c : asked) {
        QuestionShape->text += c;
        co_await sp::wait(0.01);
    }
    PlayTrivashape();
    questionshapes.remove_at(Temp);
}

void Controller_Triva::PlayTrivashape() {
    std::string key = QuestionShape->text;
    // An empty line has no name to speak.
    if (key.empty()) return;
    key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    PlayAudio(key, ShapeNameClips);
}

void Controller_Triva::RemoveQuestion() {
    QuestionShape->text.clear();
    TouchThe->text.clear();
    ShapedObj->text.clear();
}

void Controller_Triva::DisableColliders() {
    for (sp::ObjectRef answer : ShapeObjects) answer->get_component<sp::BoxCollider2D>()->set_enabled(false);
}

void Controller_Triva::EnableColliders() {
    for (sp::ObjectRef answer : ShapeObjects) answer->get_component<sp::BoxCollider2D>()->set_enabled(true);
}

sp::Routine Controller_Triva::MoveTrolly() {
    co_await sp::wait(1.6);
    for (int i = 0; i < ShapeObjects.count(); ++i) {
        sp::ObjectRef answer = ShapeObjects.at(i);
        answer->set_parent(Trolly, true);
        answer->get_component<sp::BoxCollider2D>()->set_enabled(false);
    }
    Trolly->translate({-kTrollySpeed * sp::delta_time(), 0, 0});
    co_await sp::wait(3);
    AdsScript::instance->DisplayIntersitial();
    TrivaObject::TrivaIndex = 0;
    sp::debug_log(TrivaObject::TrivaIndex);
    sp::load_scene(sp::active_scene_name());
}

void Controller_Triva::PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips) {
    ::PlayAudio(audiosource, playbleclip, clips);
}
