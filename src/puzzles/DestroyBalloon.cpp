#include "puzzles/DestroyBalloon.h"

#include "platform/core/engine.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"

SP_REGISTER(DestroyBalloon)

void DestroyBalloon::reflect(sp::TypeBuilder<DestroyBalloon>& t) {
    t.field("BalloonPop", &DestroyBalloon::BalloonPop).field("ColliderSize", &DestroyBalloon::ColliderSize);
}

void DestroyBalloon::on_start() {
    BalloonPop = sp::find("BalloonPop");
    ColliderSize = get_component<sp::SpriteRenderer>()->sprite.size();
    get_component<sp::BoxCollider2D>()->set_size(ColliderSize);
}

// Nothing starts the pop yet; it stays ready for a balloon that should burst.
sp::Routine DestroyBalloon::BalloonBlast() {
    sp::Ref<sp::SpriteRenderer> renderer = get_component<sp::SpriteRenderer>();
    renderer->sprite = BalloonPop->get_component<sp::SpriteRenderer>()->sprite;
    sp::tween::scale_to(gameObject(), {2, 2, 2}, {.time = 0.2f, .ease = sp::Ease::linear});
    renderer->sorting_order = 4;
    get_component<sp::BoxCollider2D>()->set_enabled(false);
    co_await sp::wait(0.1);
    const sp::Color BalloonColor = renderer->color;
    for (int i = 11; i >= 0; --i) {
        renderer->color = {BalloonColor.r, BalloonColor.g, BalloonColor.b, static_cast<float>(i) / 10.0f};
        co_await sp::end_of_frame();
    }
}
