// The orthographic camera and the sprite bounds.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "render_probe.h"

namespace sp::test {
namespace {

// Sets the global screen size for one scope. The destructor puts back 1920 x 1080, not the size
// that was there before, so a nested guard would leave the outer scope at the wrong size.
struct ScreenGuard {
    ScreenGuard(int w, int h) { screen::set_size(w, h); }
    ~ScreenGuard() { screen::set_size(1920, 1080); }
};

// The tolerance is absolute and applies to x, y and z separately.
void expect_near(Vec3 got, Vec3 want, const std::string& what, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct CameraCase {
    const char* what;
    int w, h;
    Vec3 camera_at;
    float size;
    Vec3 world, screen;
};

TEST(Camera, WorldToScreenAtKnownScreenSizes) {
    // Pixels per unit is the screen height over twice the orthographic size: 1536 / (2 * 8.5),
    // about 90.35.
    const float ppu43 = 1536.0f / 17.0f;  // 2048 x 1536 at size 8.5
    // Expected x and y are the screen centre plus the offset from the camera times pixels per
    // unit, and z is the distance in front of the camera. At 720p, (-2, 3, 5) seen from (0, 0,
    // -10) gives 640 - 2 * 72 = 496, 360 + 3 * 72 = 576 and 5 + 10 = 15.
    const CameraCase cases[] = {
        {"centre of a 16:9 screen", 1920, 1080, {0, 0, -10}, 5, {0, 0, 0}, {960, 540, 10}},
        {"108 px per unit", 1920, 1080, {0, 0, -10}, 5, {1, 1, 0}, {1068, 648, 10}},
        {"720p, 72 px per unit", 1280, 720, {0, 0, -10}, 5, {-2, 3, 5}, {640 - 144, 360 + 216, 15}},
        {"moved 4:3 camera, its own spot", 2048, 1536, {3, -1, -10}, 8.5f, {3, -1, 0}, {1024, 768, 10}},
        {"moved 4:3 camera, one unit right", 2048, 1536, {3, -1, -10}, 8.5f, {4, -1, -10}, {1024 + ppu43, 768, 0}},
        {"bottom-left corner", 1920, 1080, {0, 0, -10}, 5, {-960.0f / 108, -5, 0}, {0, 0, 10}},
    };
    for (const CameraCase& c : cases) {
        ScreenGuard screen_size(c.w, c.h);
        Engine e;
        ObjectRef o = e.create_object("Main Camera");
        o->set_position(c.camera_at);
        Camera& cam = o->add_component<Camera>();
        cam.set_orthographic_size(c.size);
        EXPECT_FLOAT_EQ(cam.pixels_per_unit(), c.h / (2 * c.size)) << c.what;
        expect_near(cam.world_to_screen(c.world), c.screen, c.what);
        expect_near(cam.screen_to_world(c.screen), c.world, std::string(c.what) + " (back)");
    }
}

TEST(Camera, ScreenToWorldRoundTrips) {
    ScreenGuard screen_size(1366, 768);
    Engine e;
    ObjectRef o = e.create_object("Main Camera");
    o->set_position({-4.5f, 2.25f, -10});
    Camera& cam = o->add_component<Camera>();
    cam.set_orthographic_size(6.3f);
    // The points include one far off the screen and one at the camera's own z, which maps to a
    // screen z of 0.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{-12.5f, 7, 3}, Vec3{100, -40, -10}, Vec3{0.001f, 0.002f, 0}}) {
        expect_near(cam.screen_to_world(cam.world_to_screen(p)), p, "world round trip", 1e-3f);
    }
    for (Vec3 s : {Vec3{0, 0, 10}, Vec3{1366, 768, 0}, Vec3{17, 700, 9.9f}}) {
        // The tolerance is looser than in the world trip because these values are pixels: at 768 /
        // 12.6, about 61 px per unit, a small world error grows by that factor.
        expect_near(cam.world_to_screen(cam.screen_to_world(s)), s, "screen round trip", 1e-2f);
    }
}

TEST(Camera, ADegenerateSizeStaysFinite) {
    Engine e;
    Camera& cam = e.create_object("Main Camera")->add_component<Camera>();
    // Half the visible height becomes 0, so a plain height / (2 * size) would divide by zero.
    cam.set_orthographic_size(0);
    Vec3 w = cam.screen_to_world({10, 10, 0});
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
}

TEST(Camera, MainIsTheFirstActiveCameraInSceneOrder) {
    Engine e;
    EXPECT_EQ(Camera::main(), nullptr);
    ObjectRef holder = e.create_object("Holder");
    // Created under Holder and ahead of Main Camera, so it comes first in scene order whenever its
    // parent is active.
    ObjectRef hidden = e.create_object("Hidden Camera", holder);
    hidden->add_component<Camera>();
    ObjectRef first = e.create_object("Main Camera");
    Camera& first_cam = first->add_component<Camera>();
    ObjectRef second = e.create_object("Second Camera");
    Camera& second_cam = second->add_component<Camera>();

    holder->set_active(false);
    EXPECT_EQ(Camera::main(), &first_cam) << "a camera under a hidden parent is not main";
    holder->set_active(true);
    EXPECT_EQ(Camera::main(), hidden->get_component<Camera>().get());
    holder->set_active(false);
    // No frame runs after the destroy, so main() has to pass over the object as soon as it is
    // marked.
    e.destroy(first);
    EXPECT_EQ(Camera::main(), &second_cam) << "a camera being destroyed is not main";
}

TEST(SpriteRenderer, BoundsAreSpriteSizeTimesWorldScale) {
    Engine e;
    const SpriteAsset& a = e.assets().add_sprite({"shapes/oval", "oval", "oval.png", 512, 256, {2, 1}});
    ObjectRef parent = e.create_object("Parent");
    parent->set_local_scale({2, 2, 1});
    ObjectRef o = e.create_object("Oval", parent);
    // The negative x mirrors the sprite, yet its bounds must stay positive. The parent's scale of
    // 2 multiplies in on both axes.
    o->set_local_scale({-0.5f, 3, 1});
    SpriteRenderer& r = o->add_component<SpriteRenderer>();
    EXPECT_EQ(r.bounds_size(), (Vec2{0, 0})) << "no sprite, no bounds";
    r.sprite = Sprite(&a);
    EXPECT_FLOAT_EQ(r.bounds_size().x, 2.0f);  // |2 * -0.5| * 2
    EXPECT_FLOAT_EQ(r.bounds_size().y, 6.0f);  // 2 * 3 * 1
}

}  // namespace
}  // namespace sp::test
