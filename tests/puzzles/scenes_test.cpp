// Every generated puzzle scene loads and is wired as its components expect.
#include <algorithm>

#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/render/ui.h"
#include "presentation/Animations.h"
#include "puzzles/BalloonFaster.h"
#include "puzzles/DestroyBalloon.h"
#include "puzzles/PuzzleObject.h"
#include "puzzles/puzzle_fixture.h"

namespace {

// A key serves in two forms: capitalised it ends the scene's name, and as it stands it is the name
// expected of the silhouette, one picture and one clip. For "circle" the scene opened is
// "Puzzle_Circle".
const char* const kKeys[] = {"circle", "crescent", "diamond", "heart", "hexagon",
                             "oval", "rectangle", "square", "star"};

class SceneTest : public PuzzleFixture, public ::testing::WithParamInterface<const char*> {};

// Compares doubled centre distances with summed sizes, which avoids halving both boxes. Both axes
// must overlap, and touching edges do not count: widths 2 and 4 with centres 3 apart give 6 < 6,
// which is false.
bool Overlap(sp::Vec2 ca, sp::Vec2 sa, sp::Vec2 cb, sp::Vec2 sb) {
    return std::abs(ca.x - cb.x) * 2 < sa.x + sb.x && std::abs(ca.y - cb.y) * 2 < sa.y + sb.y;
}

TEST_P(SceneTest, LoadsWithEveryPartInPlace) {
    const std::string key = GetParam();
    std::string scene = "Puzzle_" + key;
    // "Puzzle_" is seven characters long, so index 7 is the first letter of the key.
    scene[7] = static_cast<char>(std::toupper(scene[7]));
    open(scene);
    EXPECT_TRUE(game().events_of("warning").empty());

    ASSERT_NE(sp::Camera::main(), nullptr);
    auto c = controller();
    ASSERT_TRUE(c.alive());
    // The silhouette is named by the key that finds its clip, picture and label.
    EXPECT_EQ(c->ShadowObject->name(), key);
    EXPECT_TRUE(c->ShadowObject->get_component<PuzzleObject>().alive());
    EXPECT_TRUE(c->ShadowObject->get_component<Animations>().alive());
    EXPECT_FALSE(collider_on(c->ShadowObject));
    EXPECT_TRUE(std::any_of(Puzzles_Controller::VehicleObjs.begin(), Puzzles_Controller::VehicleObjs.end(),
                            [&](const sp::Sprite& s) { return s.name() == key; }));
    EXPECT_TRUE(std::any_of(Puzzles_Controller::ShapeNameClips.begin(), Puzzles_Controller::ShapeNameClips.end(),
                            [&](const sp::AudioClip& s) { return s.name() == key; }));
    EXPECT_FALSE(c->VehicleText->active_self());
    EXPECT_TRUE(c->VehicleText->child(0)->get_component<sp::Text>().alive());
    EXPECT_TRUE(engine().find("BalloonPop")->get_component<sp::SpriteRenderer>().alive());

    // A fatal check, because the loop below indexes PartObjs up to 3.
    ASSERT_EQ(c->PartObjs.count(), 4);
    const sp::Vec2 picture = c->ShadowObject->get_component<sp::SpriteRenderer>()->bounds_size();
    const sp::Vec3 centre = c->ShadowObject->position();
    const float half_h = sp::Camera::main()->orthographic_size();
    // Half the width of a 4:3 view: with a half height of 5 it is about 6.67.
    const float half_w_4by3 = half_h * 4 / 3;
    for (int n = 1; n <= 4; ++n) {
        sp::ObjectRef p = piece(n);
        // Pieces and targets are numbered from 1, the controller's list from 0, and the two orders
        // have to agree.
        EXPECT_TRUE(c->PartObjs[n - 1] == p);
        auto ps = p->get_component<PartScript>();
        ASSERT_TRUE(ps.alive());
        EXPECT_EQ(ps->shadowObj, target(n));
        EXPECT_TRUE(p->get_component<sp::Rigidbody2D>().alive());
        EXPECT_FLOAT_EQ(p->get_component<sp::Rigidbody2D>()->gravity_scale(), 0.0f);
        EXPECT_TRUE(ps->Spark->get_component<sp::ParticleSystem>().alive());
        EXPECT_GT(ps->spriteRender->sorting_order, target(n)->get_component<sp::SpriteRenderer>()->sorting_order);
        // Each piece covers its target exactly, inside the picture and a good part of
        // it, and its scattered place lies on a 4:3 screen, clear of every target.
        sp::Vec2 size = p->get_component<sp::BoxCollider2D>()->world_size();
        // The offset from the picture's centre plus half the piece's size must not pass half the
        // picture. This one comparison covers both sides of an axis, and the 1e-3 absorbs float
        // rounding.
        const float dx = std::abs(p->position().x - centre.x), dy = std::abs(p->position().y - centre.y);
        EXPECT_LE(dx + size.x / 2, picture.x / 2 + 1e-3f) << "piece" << n;
        EXPECT_LE(dy + size.y / 2, picture.y / 2 + 1e-3f) << "piece" << n;
        EXPECT_GT(size.x, picture.x / 3) << "piece" << n;
        EXPECT_GT(size.y, picture.y / 3) << "piece" << n;
        EXPECT_NEAR(distance(p->position(), target(n)->position()), 0.0f, 1e-4f);
        const sp::Vec3 place = ps->Disorder->position();
        // Measured from the world origin, so the check takes the camera to be centred there.
        EXPECT_LE(std::abs(place.x) + size.x / 2, half_w_4by3) << "piece" << n;
        EXPECT_LE(std::abs(place.y) + size.y / 2, half_h) << "piece" << n;
        for (int m = 1; m <= 4; ++m) {
            auto t = target(m)->get_component<sp::BoxCollider2D>();
            EXPECT_TRUE(t->enabled());
            // Tries the piece's own collider size at its scattered place against all four targets,
            // its own included, so a piece cannot start out already lying over a target.
            EXPECT_FALSE(Overlap(place.xy(), size, t->world_center(), t->world_size())) << "piece" << n << " target" << m;
        }
    }
    ASSERT_GE(c->Balloons.count(), 10);
    for (sp::ObjectRef b : c->Balloons) {
        EXPECT_TRUE(b->get_component<BalloonFaster>().alive());
        EXPECT_TRUE(b->get_component<DestroyBalloon>().alive());
        EXPECT_FALSE(collider_on(b));
        EXPECT_FLOAT_EQ(b->get_component<sp::Rigidbody2D>()->gravity_scale(), 0.0f);
        // Even the top edge has to be under the view's lower edge at -half_h; checking the centre
        // alone would let a tall balloon show its upper half.
        const float top = b->position().y + b->get_component<sp::SpriteRenderer>()->bounds_size().y / 2;
        EXPECT_LT(top, -half_h) << "waits below the screen";
    }
    // The finished picture is about 5 units tall, half the screen's height: room for
    // the scattered pieces beside it.
    EXPECT_NEAR(picture.y, 5.0f, 0.5f);
}

// ValuesIn makes one separate test per key, so a broken scene fails alone and the others still
// run.
INSTANTIATE_TEST_SUITE_P(AllNine, SceneTest, ::testing::ValuesIn(kKeys));

}  // namespace
