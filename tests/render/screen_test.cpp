// Windows of any shape: the game's screen is the largest centred rectangle of an
// allowed shape, and bars fill the rest.
#include <gtest/gtest.h>

#include "platform/render/screen.h"

namespace {

constexpr float kMin = 4.0f / 3.0f, kMax = 2.4f;

TEST(ScreenViewport, FitsTheAllowedShapesCentred) {
    struct Case { const char* what; int w, h; sp::screen::Viewport want; };
    const Case cases[] = {
        {"4:3 tablet: all of it", 2048, 1536, {0, 0, 2048, 1536}},
        {"16:9: all of it", 1920, 1080, {0, 0, 1920, 1080}},
        {"2.2:1 phone: all of it", 2400, 1080, {0, 0, 2400, 1080}},
        {"too tall: bars above and below", 640, 720, {0, 120, 640, 480}},
        {"portrait phone", 1080, 2400, {0, 795, 1080, 810}},
        {"too wide: bars left and right", 3000, 1000, {300, 0, 2400, 1000}},
        {"minimised", 0, 0, {0, 0, 0, 0}},
        {"one pixel high", 4000, 1, {1999, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        auto v = sp::screen::fit_viewport(c.w, c.h, kMin, kMax);
        EXPECT_EQ(v.x, c.want.x) << c.what;
        EXPECT_EQ(v.y, c.want.y) << c.what;
        EXPECT_EQ(v.w, c.want.w) << c.what;
        EXPECT_EQ(v.h, c.want.h) << c.what;
    }
    auto free = sp::screen::fit_viewport(640, 720, 0, 0);
    EXPECT_EQ(free.w * 10000 + free.h, 640 * 10000 + 720) << "no limits: the whole window";
}

TEST(ScreenViewport, TooTallWindowsGetTheFourToThreeCameraBand) {
    // The camera fitting gives 4:3 screens their own sizes for (1.32, 1.34]; a fitted
    // viewport of a tall window must land there, not in the narrower band that cuts
    // the trolley and the arrows off.
    for (int w : {320, 333, 640, 777, 1024, 1081, 2047}) {
        auto v = sp::screen::fit_viewport(w, w * 2, kMin, kMax);
        float a = static_cast<float>(v.w) / static_cast<float>(v.h);
        EXPECT_GT(a, 1.32f) << w;
        EXPECT_LE(a, 1.34f) << w;
    }
}

}  // namespace
