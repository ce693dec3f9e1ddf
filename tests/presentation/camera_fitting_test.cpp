// Fitting the main camera to the screen's shape.
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "presentation/CameraController.h"
#include "presentation/CameraResize.h"
#include "presentation/CameraResize_SortItOut.h"
#include "presentation/CameraResize_Triva.h"
#include "shell/shell_fixture.h"

// Runs camera-sizing components one at a time on chosen screen shapes and checks the orthographic
// size left on the main camera and the lines logged. The fit helper sets the screen, overwrites
// the old size, adds the component to a fresh object and runs one frame; the tests compare the
// pair it returns. Two more tests cover a scene without a camera and a start-up on a tablet-sized
// screen.
class CameraFittingTest : public ShellFixture {
protected:
    // What one camera component does on a screen of w x h pixels: the size it gives
    // the main camera and the lines it logs.
    template <class C>
    std::pair<float, std::vector<std::string>> fit(int w, int h) {
        sp::screen::set_size(w, h);
        sp::Camera* cam = sp::Camera::main();
        EXPECT_NE(cam, nullptr);
        // EXPECT_NE records the failure but carries on, so this return keeps the null pointer from
        // being used below.
        if (!cam) return {};
        // No case expects -1, so a component that leaves the camera alone cannot pass on the size
        // from the previous fit.
        cam->set_orthographic_size(-1);
        game().clear_events();
        sp::ObjectRef o = engine().create_object("CameraFitter");
        o->add_component<C>();
        game().run_frames(1);  // its start step
        sp::destroy(o);
        return {cam->orthographic_size(), game().logs()};
    }
};

TEST_F(CameraFittingTest, EachComponentPicksItsBand) {
    // The exact-boundary screens give the float constants themselves.
    ASSERT_EQ(1780.0f / 1000.0f, 1.78f);
    ASSERT_EQ(1340.0f / 1000.0f, 1.34f);
    ASSERT_EQ(1320.0f / 1000.0f, 1.32f);

    struct Case {
        const char* what;
        int w, h;
        // The flag is needed beside the size: 1280 x 1024 and 1920 x 1080 both give 6.5, but only
        // the second logs "eLSE".
        float resize; bool resize_else;
        float sort;
        float triva; bool triva_else;
        const char* ratio_line;
    };
    // The last three rows pin which band owns each boundary. CameraResize gives 8.5 at 1.34 but
    // 6.5 at 1.32, while CameraResize_SortItOut gives 5.0 at 1.34 and 5.5 at 1.32.
    const Case cases[] = {
        {"4:3 tablet", 2048, 1536, 8.5f, false, 5.5f, 6.0f, false, "1.3333334"},
        {"16:9, just below 1.78", 1920, 1080, 6.5f, true, 5.0f, 5.0f, true, "1.7777778"},
        {"2:1 phone", 2160, 1080, 6.7f, false, 4.8f, 5.0f, false, "2"},
        {"5:4, narrower than 4:3", 1280, 1024, 6.5f, false, 5.5f, 5.0f, false, "1.25"},
        {"exactly 1.78", 1780, 1000, 6.7f, false, 5.0f, 5.0f, false, "1.78"},
        {"exactly 1.34", 1340, 1000, 8.5f, false, 5.0f, 6.0f, false, "1.34"},
        {"exactly 1.32", 1320, 1000, 6.5f, false, 5.5f, 5.0f, false, "1.32"},
    };
    using Lines = std::vector<std::string>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [resize, resize_log] = fit<CameraResize>(c.w, c.h);
        EXPECT_EQ(resize, c.resize);
        EXPECT_EQ(resize_log, c.resize_else ? Lines{"eLSE"} : Lines{});

        auto [sort, sort_log] = fit<CameraResize_SortItOut>(c.w, c.h);
        EXPECT_EQ(sort, c.sort);
        EXPECT_EQ(sort_log, Lines{});

        auto [triva, triva_log] = fit<CameraResize_Triva>(c.w, c.h);
        EXPECT_EQ(triva, c.triva);
        // The parentheses stop the macro from splitting its argument at the comma inside the
        // braces.
        EXPECT_EQ(triva_log, c.triva_else ? (Lines{c.ratio_line, "eLSE"}) : Lines{c.ratio_line});
    }
}

TEST_F(CameraFittingTest, CameraControllerUsesTheRatioItselfAndLogsTheScreen) {
    auto [size, log] = fit<CameraController>(1920, 1080);
    EXPECT_EQ(size, 1920.0f / 1080.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"1920", "1080"}));
}

TEST_F(CameraFittingTest, WithoutACameraNothingBreaks) {
    sp::destroy(sp::find("Main Camera"));
    game().run_frames(1);
    ASSERT_EQ(sp::Camera::main(), nullptr);
    sp::ObjectRef o = engine().create_object("CameraFitter");
    o->add_component<CameraResize>();
    o->add_component<CameraResize_SortItOut>();
    o->add_component<CameraResize_Triva>();
    o->add_component<CameraController>();
    game().run_frames(2);
    EXPECT_TRUE(o.alive());
}

class MenuOnATabletTest : public ShellFixture {
protected:
    sp::headless::Options options() const override {
        sp::headless::Options o = ShellFixture::options();
        o.screen_width = 2048;
        o.screen_height = 1536;
        return o;
    }
};

TEST_F(MenuOnATabletTest, TheMenuCameraTakesTheTabletSize) {
    sp::Camera* cam = sp::Camera::main();
    ASSERT_NE(cam, nullptr);
    // 2048 / 1536 is 1.3333334, for which CameraResize gives 8.5, CameraResize_Triva 6.0 and
    // CameraResize_SortItOut 5.5.
    EXPECT_EQ(cam->orthographic_size(), 8.5f);
}
