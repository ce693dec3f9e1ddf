/*
 * Keeps two states, waiting for a quiet spell and showing a hint, and moves between them once a
 * frame in on_update(). While it waits, a touch, a busy scene or a Choose with nothing to offer
 * sets the quiet clock back to now; when the clock outlasts the spell, begin() takes over the
 * move, sends the event and speaks the line. From then on advance() works out the whole pose from
 * the time since began_, so no step depends on the frame before. A hint finishes through end(),
 * which hides the hand and the copy and puts a swayed target back.
 */
#include "presentation/IdleHint.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/input/pointer.h"
#include "platform/render/scene_fade.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"

SP_REGISTER(IdleHint)

void IdleHint::reflect(sp::TypeBuilder<IdleHint>& t) {
    t.field("Activity", &IdleHint::Activity)
        .field("QuietSpell", &IdleHint::QuietSpell)
        .field("LongestSpell", &IdleHint::LongestSpell)
        .field("Shown", &IdleHint::Shown)
        .static_field("Enabled", &IdleHint::Enabled);
}

namespace {
// The hand's gesture: fade in on the target, glide to the place, rest, glide back, fade.
constexpr double kAppear = 0.3, kGlide = 1.2, kRest = 0.4, kBack = 1.0, kFade = 0.3;
// Adds up to 3.2 seconds. The branches in advance() subtract the same parts in the same order, so
// a new phase has to go into both.
constexpr double kGestureTime = kAppear + kGlide + kRest + kBack + kFade;
// A sway is small and slow enough to read as "this one", not as a shake.
constexpr double kSwayTime = 2.7, kSwayPeriod = 0.9;
// Upper bound of the tilt to either side. The 2.7 seconds of a sway hold three full swings of 0.9.
constexpr float kSwayDegrees = 10;
constexpr double kPi = 3.14159265358979323846;
// Over every picture and piece, under nothing; the carried copy just beneath.
constexpr int kHandOrder = 50;
constexpr float kGhostAlpha = 0.6f;
// The fingertip of the hand picture, from its centre, in picture heights.
constexpr sp::Vec3 kFingertip{-0.04f, 0.43f, 0};

// Eases in and out, with no speed at either end: 0.25 gives about 0.16, 0.5 gives 0.5. Input
// outside 0 to 1 is clamped.
float smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return static_cast<float>(t * t * (3 - 2 * t));
}
}  // namespace

void IdleHint::on_start() {
    spell_ = QuietSpell;
    quiet_since_ = sp::game_time();
    if (sp::ObjectRef shared = sp::find("AudioSource")) voice_ = shared->get_component<sp::AudioSource>();
    // Without this the first frame would compare the pointer with {0, 0} and take the difference
    // for a touch.
    if (sp::InputSystem* input = sp::InputSystem::current()) pointer_ = input->position();

    // Hand and copy are made once, kept hidden and used again by each hint.
    hand_ = sp::engine().create_object("HintHand");
    auto& renderer = hand_->add_component<sp::SpriteRenderer>();
    renderer.sprite = sp::engine().assets().sprite(kHandSprite);
    renderer.sorting_order = kHandOrder;
    const float picture_height = renderer.sprite.valid() ? renderer.sprite.size().y : 0;
    if (picture_height > 0) {
        // Brings the picture to kHandHeight whatever its own size: one 4.2 units high gets a scale
        // of 0.5. The test above keeps a missing picture from causing a division by zero.
        const float s = kHandHeight / picture_height;
        hand_->set_local_scale({s, s, 1});
    }
    hand_->set_active(false);

    ghost_ = sp::engine().create_object("HintGhost");
    ghost_->add_component<sp::SpriteRenderer>().sorting_order = kHandOrder - 1;
    ghost_->set_active(false);
}

void IdleHint::on_update() {
    const double now = sp::game_time();
    // Asked first in each frame, even during a hint, because touched() also stores the position
    // that the next frame compares with.
    if (touched()) {
        if (showing_) {
            // The child has taken over: the instruction stops too, unless the touch
            // has already put its own sound on the shared player.
            if (voice_ && move_.line.valid() && voice_->clip == move_.line && voice_->is_playing()) voice_->stop();
            end();
        }
        spell_ = QuietSpell;
        quiet_since_ = now;
        return;
    }
    if (showing_) {
        advance();
        // The clock is held at now while a hint runs, so the next spell counts from its end, not
        // its start.
        quiet_since_ = now;
        return;
    }
    std::optional<HintMove> move;
    if (!busy() && Choose) move = Choose();
    if (!move || !move->target.alive()) {
        // The spell must be unbroken: one frame that is busy or has no move starts the count
        // again. The doubled length in spell_ stays; a touch is what resets it.
        quiet_since_ = now;
        return;
    }
    // The small allowance keeps rounding in the subtraction from putting the hint off by a frame.
    if (now - quiet_since_ + 1e-6 < spell_) return;
    begin(*move);
    // With the default values the spells run 10, 20, 40, 40 seconds.
    spell_ = std::min(spell_ * 2, LongestSpell);
}

bool IdleHint::touched() {
    sp::InputSystem* input = sp::InputSystem::current();
    if (!input) return false;
    // A touch that goes down and up within one frame still moves the pointer.
    const sp::Vec2 at = input->position();
    const bool moved = !(at == pointer_);
    pointer_ = at;
    return input->held() || moved;
}

bool IdleHint::busy() const {
    // Switched off reads as busy for ever, so on_update() needs no test of its own.
    if (!Enabled) return true;
    sp::Engine& e = sp::engine();
    if (e.load_pending()) return true;
    if (sp::SceneFade* fade = sp::SceneFade::current(); fade && fade->active()) return true;
    // The hint moves its hand itself, so every running tween is the scene's own.
    if (sp::tween::running_total() > 0) return true;
    bool sounding = false;
    e.for_each_object([&](sp::GameObject& g) {
        if (sounding) return;
        if (auto player = g.get_component<sp::AudioSource>(); player && player->is_playing()) sounding = true;
    });
    return sounding;
}

void IdleHint::begin(HintMove move) {
    move_ = move;
    showing_ = true;
    sway_ = !move_.to.alive();
    began_ = sp::game_time();
    ++Shown;
    // Each sway frame is set from these angles rather than added to the last one, and end()
    // returns to them.
    rest_angles_ = move_.target->local_euler_angles();

    sp::Json event{{"event", "hint"},
                   {"activity", Activity},
                   {"target", move_.target->name()},
                   {"move", sway_ ? "sway" : "drag"}};
    if (auto renderer = move_.target->get_component<sp::SpriteRenderer>(); renderer && renderer->sprite.valid())
        event["sprite"] = renderer->sprite.name();
    if (!sway_) event["to"] = move_.to->name();
    if (move_.line.valid()) event["line"] = move_.line.name();
    sp::engine().emit(std::move(event));

    if (voice_ && move_.line.valid()) {
        voice_->set_clip(move_.line);
        voice_->play();
    }
    if (!sway_) {
        auto target = move_.target->get_component<sp::SpriteRenderer>();
        if (target && target->sprite.valid()) {
            ghost_->get_component<sp::SpriteRenderer>()->sprite = target->sprite;
            // The copy is created without a parent, so the target's world scale serves as its
            // local scale.
            ghost_->set_local_scale(move_.target->lossy_scale());
            ghost_->set_active(true);
        }
        hand_->set_active(true);
    }
    // Poses the hint in the same frame; otherwise the hand would show for a frame where the last
    // hint left it.
    advance();
}

void IdleHint::advance() {
    const double t = sp::game_time() - began_;
    if (!move_.target.alive() || !move_.target->active_in_hierarchy()) return end();

    if (sway_) {
        if (t >= kSwayTime) return end();
        // Fades in and out so that it starts and ends upright.
        const double envelope = std::sin(kPi * t / kSwayTime);
        // At 0.225 seconds the swing is at its crest but the envelope is only 0.26, giving 2.6
        // degrees; at 1.125 seconds the crest reaches 9.7.
        const float angle = kSwayDegrees * static_cast<float>(envelope * std::sin(2 * kPi * t / kSwayPeriod));
        move_.target->set_local_euler_angles({rest_angles_.x, rest_angles_.y, rest_angles_.z + angle});
        return;
    }

    if (t >= kGestureTime || !move_.to.alive()) return end();
    // Both places are read afresh each frame, so the hand follows a target or place that moves.
    const sp::Vec3 from = move_.target->position();
    const sp::Vec3 to = move_.to->position();
    float along = 0;
    float alpha = 1;
    if (t < kAppear) {
        alpha = static_cast<float>(t / kAppear);
    } else if (t < kAppear + kGlide) {
        along = smooth((t - kAppear) / kGlide);
    } else if (t < kAppear + kGlide + kRest) {
        along = 1;
    } else if (t < kAppear + kGlide + kRest + kBack) {
        along = 1 - smooth((t - kAppear - kGlide - kRest) / kBack);
    } else {
        alpha = static_cast<float>(1 - (t - kAppear - kGlide - kRest - kBack) / kFade);
    }
    sp::Vec3 tip = sp::lerp(from, to, along);
    // The copy keeps the target's depth instead of drifting towards that of the place.
    tip.z = from.z;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // Puts the fingertip, not the picture's centre, on the point: the centre goes 0.43 * 2.1 = 0.9
    // units below it and slightly to the right.
    hand_->set_position(tip - kFingertip * kHandHeight);
    if (auto renderer = hand_->get_component<sp::SpriteRenderer>()) renderer->color.a = alpha;
    ghost_->set_position(tip);
    if (auto renderer = ghost_->get_component<sp::SpriteRenderer>()) renderer->color.a = alpha * kGhostAlpha;
}

void IdleHint::end() {
    showing_ = false;
    hand_->set_active(false);
    ghost_->set_active(false);
    // Has to come before move_ is cleared, which drops the reference to the target.
    if (sway_ && move_.target.alive()) move_.target->set_local_euler_angles(rest_angles_);
    move_ = {};
}
