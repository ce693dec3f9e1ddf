// Drawing: the fixture scene rendered offscreen, checked at pixels where known sprites,
// texts and colours must be; frame skipping by the draw list's fingerprint; missing and
// broken pictures; the windowed run's screenshot and its failure statuses.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <SDL.h>

#include <cstdlib>

#include "platform/backend/sdl/draw_list.h"
#include "platform/backend/sdl/mute_sign.h"
#include "platform/backend/sdl/screenshot.h"
#include "platform/backend/sdl/texture_cache.h"
#include "platform/backend/sdl/window_app.h"
#include "platform/core/engine.h"
#include "platform/render/scene_fade.h"
#include "platform/render/screen.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/ui.h"
#include "platform/services/ads.h"
#include "sdl_test_support.h"

using namespace sdltest;

namespace {

// Camera: orthographic size 5 on 640 x 360, so 36 pixels per unit, centre (320, 180);
// canvas 1920 x 1080 at a third of a pixel per unit.
constexpr Rgb kBackground{51, 102, 153};

// One pixel of a screenshot and the colour it must have. Coordinates are output pixels counted
// from the top left, so y grows downwards, and what goes into the failure message.
struct Probe {
    const char* what;
    int x, y;
    Rgb expect;
    // Flat fills get 2 or 3 here, while points on the thin hold ring get 30.
    int tolerance;
};

// Gives a test its own platform with the pixel scene loaded at 640 x 360, the size that the probe
// coordinates below are worked out for. Nothing is drawn until shoot is called, so a test first
// puts the scene in the state it wants.
class RenderTest : public ::testing::Test {
protected:
    // The assertions are fatal, so gtest skips the test body if the platform or the scene fails to
    // load.
    void SetUp() override {
        platform = make_platform(640, 360);
        ASSERT_FALSE(platform->error()) << *platform->error();
        auto err = platform->engine().load_scene_now("sdl_pixels");
        ASSERT_FALSE(err) << *err;
    }
    sp::Engine& engine() { return platform->engine(); }
    // The name must belong to an object in the loaded scene that has a Button, as both lookups are
    // dereferenced at once. The reference is good only while that scene stays loaded.
    sp::Button& button(const char* name) { return *engine().find(name)->get_component<sp::Button>().get(); }

    // Picks the painter that shoot uses. Tests on the plain fixture get the rasteriser, and
    // RenderBothWays overrides this with its parameter.
    virtual sp::ScreenshotDrawing drawing() const { return sp::ScreenshotDrawing::Raster; }
    // Draws the engine as it stands, without stepping it, then reads the written file back.
    // gtest's fatal assertions cannot be used in a function that returns a value, so a drawing
    // error is only recorded here and the caller still gets a Picture.
    Picture shoot(const std::string& name) {
        auto file = temp_file(name);
        auto err = sp::render_screenshot(engine(), file, 640, 360, drawing());
        EXPECT_FALSE(err) << *err;
        return Picture(file);
    }

    std::unique_ptr<sp::Platform> platform;
};

// The same pixels from the game's rasteriser and from SDL's software renderer.
class RenderBothWays : public RenderTest, public ::testing::WithParamInterface<sp::ScreenshotDrawing> {
protected:
    sp::ScreenshotDrawing drawing() const override { return GetParam(); }
};

TEST_P(RenderBothWays, ScreenshotShowsSpritesTextsAndButtonLooks) {
    button("Pressed").set_pressed(true);
    sp::Button& hold = button("Hold");
    engine().step(1.0f);
    hold.set_pressed(true);
    // Set after the press and with no step before the shot, so the ring is caught at exactly 1 s
    // of 2. Half a turn clockwise from twelve o'clock passes three and ends at six, which leaves
    // nine o'clock with the bare track. The ring's centre is (420, 130) and the probes lie 26 px
    // from it.
    hold.pressed_since = engine().time() - 1.0;  // half of its two seconds

    Picture pic = shoot("pixels.png");
    ASSERT_TRUE(pic.ok());
    ASSERT_EQ(pic.width(), 640);
    ASSERT_EQ(pic.height(), 360);

    // Positions follow from 36 px per unit: the red sprite at x = -6 has its centre at 320 - 216 =
    // 104 and ends at 122, so 128 is background. The turned square reaches 18 * 1.41 = 25 px along
    // its axes, so 20 px right of the centre is inside. The point 14 px right and 14 px down would
    // lie in the unturned square, but 14 + 14 = 28 puts it outside the diamond. Black at half
    // alpha halves the background's 51, 102, 153.
    const Probe probes[] = {
        {"camera background", 10, 10, kBackground, 2},
        {"red sprite centre", 104, 180, {255, 0, 0}, 2},
        {"right of the red sprite (36 px wide)", 128, 180, kBackground, 2},
        {"blue sprite turned 45 degrees: centre", 536, 90, {0, 0, 255}, 2},
        {"blue diamond along its axis", 556, 90, {0, 0, 255}, 2},
        {"blue diamond: the unturned square's corner is empty", 550, 104, kBackground, 2},
        {"disc (order 5) drawn over the square (order 1)", 320, 180, {0, 200, 0}, 3},
        {"square shows around the disc", 352, 180, {255, 0, 0}, 3},
        {"negative x scale flips: left half shows blue", 89, 288, {0, 0, 255}, 2},
        {"negative x scale flips: right half shows red", 119, 288, {255, 0, 0}, 2},
        {"white sprite tinted green", 536, 288, {0, 255, 0}, 2},
        {"black at half alpha over the background", 428, 288, {25, 51, 76}, 3},
        {"inactive object is not drawn", 212, 72, kBackground, 2},
        {"UI image without a sprite is a yellow panel", 120, 47, {255, 255, 0}, 2},
        {"right of the panel (100 px wide)", 175, 47, kBackground, 2},
        {"pressed button is darker", 220, 130, {209, 209, 209}, 5},
        {"hold ring starts at twelve o'clock", 420, 104, {255, 199, 64}, 30},
        {"hold ring half way: three o'clock filled", 446, 130, {255, 199, 64}, 30},
        {"hold ring half way: nine o'clock only the track", 394, 130, {163, 186, 209}, 30},
    };
    for (const Probe& p : probes) {
        Rgb got = pic.at(p.x, p.y);
        EXPECT_TRUE(near(got, p.expect, p.tolerance))
            << p.what << " at (" << p.x << ", " << p.y << "): expected " << show(p.expect) << ", got " << show(got);
    }

    // Both effects are needed to pass. Pure red at half alpha over the background would give (255
    // + 51) / 2 = 153 for red and 51 for green, which fails the limit of 140 and the limit of 40
    // on their difference.
    Rgb disabled = pic.at(320, 130);
    EXPECT_LT(disabled.r, 140) << "disabled red button is greyed and half transparent, got " << show(disabled);
    EXPECT_LT(std::abs(disabled.r - disabled.g), 40) << show(disabled);

    // The text "Hi": dark pixels centred on the label, none beside it.
    int dark = 0, beside = 0;
    long sum_x = 0;
    for (int y = 270; y < 358; ++y) {
        for (int x = 200; x < 640; ++x) {
            Rgb c = pic.at(x, y);
            // A pixel counts as text only if all three channels are at most 60. The background
            // fails on green (102), and so does the half-transparent black sprite at (428, 288),
            // which lies inside the scanned area, on its blue of about 76.
            if (c.r > 60 || c.g > 60 || c.b > 60) continue;
            if (x < 440) ++dark, sum_x += x;
            else ++beside;
        }
    }
    EXPECT_GT(dark, 300) << "the text is drawn";
    EXPECT_EQ(beside, 0);
    // The count check above does not stop the test, so this guards the division when no text was
    // drawn.
    if (dark > 0) {
        EXPECT_NEAR(static_cast<double>(sum_x) / dark, 320.0, 12.0) << "the text is centred";
    }
}

TEST_P(RenderBothWays, FadeOverlayDarkensAndAdvertCoversEverything) {
    // Ten frames of 1/60 s at a speed of 3 make 0.5, so red should be near 127, well within the
    // limits of 40 and 215. The fade loads the same scene again, which lets the later probes use
    // the same coordinates.
    platform->fade().start("sdl_pixels", {0, 0, 0, 1}, 3);
    for (int i = 0; i < 10; ++i) engine().step(1.0f / 60);  // half way out
    {
        Picture pic = shoot("fade.png");
        Rgb red = pic.at(104, 180);
        EXPECT_GT(red.r, 40) << show(red);
        EXPECT_LT(red.r, 215) << "the fade darkens the red sprite, got " << show(red);
    }
    for (int i = 0; i < 60; ++i) engine().step(1.0f / 60);  // out, load, back in
    EXPECT_FALSE(platform->fade().active());

    sp::TestAdService& ads = platform->enable_test_ads();
    ads.show("video");
    // collect_draw_list takes no size, unlike render_screenshot, so the screen size is set by hand
    // before it is called.
    sp::screen::set_size(640, 360);
    EXPECT_TRUE(sp::sdl::collect_draw_list(engine()).advert) << "the placeholder takes all input";
    {
        Picture pic = shoot("advert.png");
        // The points are the red sprite, bare background and the green sprite. One colour at all
        // three shows that the placeholder hides the scene.
        for (auto [x, y] : {std::pair{104, 180}, {10, 10}, {536, 288}})
            EXPECT_TRUE(near(pic.at(x, y), {219, 230, 247}, 4)) << "placeholder at " << x << "," << y << ": "
                                                              << show(pic.at(x, y));
    }
    // Five seconds of game time outlast the placeholder, after which the red sprite must show
    // again.
    for (int i = 0; i < 5; ++i) engine().step(1.0f);
    EXPECT_FALSE(sp::sdl::collect_draw_list(engine()).advert);
    EXPECT_TRUE(near(shoot("after_advert.png").at(104, 180), {255, 0, 0}, 2));
}

INSTANTIATE_TEST_SUITE_P(Painters, RenderBothWays,
                         ::testing::Values(sp::ScreenshotDrawing::Raster, sp::ScreenshotDrawing::SdlRenderer),
                         [](const auto& info) {
                             // These names become part of the test names, where gtest accepts only
                             // letters, digits and underscores and no duplicates. A third painter
                             // would need a name of its own here.
                             return info.param == sp::ScreenshotDrawing::Raster ? "Raster" : "SdlRenderer";
                         });

TEST_F(RenderTest, FingerprintChangesExactlyWhenTheFrameWould) {
    // Collects the list afresh without stepping, so a difference between two hashes comes only
    // from what was changed between them.
    auto hash = [&] { return sp::sdl::collect_draw_list(engine()).hash(); };
    std::uint64_t still = hash();
    for (int i = 0; i < 5; ++i) engine().step(1.0f / 60);
    EXPECT_EQ(hash(), still) << "an idle scene draws nothing new";

    sp::GameObject& red = *engine().find("Red");
    sp::GameObject& label = *engine().find("Label");
    struct Change {
        const char* what;
        // An undo must put back the exact value from the scene, because the hash is compared for
        // equality with the first one and the next change starts from there.
        std::function<void()> apply, undo;
    };
    // The first move is 0.01 units, or 0.36 px: even a shift of less than a pixel must count as a
    // new frame.
    const Change changes[] = {
        {"sprite moved a little", [&] { red.set_position({-6.01f, 0, 0}); }, [&] { red.set_position({-6, 0, 0}); }},
        {"sprite turned", [&] { red.set_local_euler_angles({0, 0, 1}); }, [&] { red.set_local_euler_angles({0, 0, 0}); }},
        {"sprite tinted",
         [&] { red.get_component<sp::SpriteRenderer>()->color.a = 0.9f; },
         [&] { red.get_component<sp::SpriteRenderer>()->color.a = 1; }},
        {"text changed",
         [&] { label.get_component<sp::Text>()->text = "Ho"; },
         [&] { label.get_component<sp::Text>()->text = "Hi"; }},
        {"object hidden", [&] { red.set_active(false); }, [&] { red.set_active(true); }},
        {"screen resized", [&] { sp::screen::set_size(641, 360); }, [&] { sp::screen::set_size(640, 360); }},
    };
    for (const Change& c : changes) {
        c.apply();
        EXPECT_NE(hash(), still) << c.what;
        c.undo();
        // Getting the old hash back shows that it depends on what is drawn and not on how often
        // the scene was changed.
        EXPECT_EQ(hash(), still) << c.what << ", undone";
    }
}

TEST(RenderPictures, BrokenOrMissingPictureIsOneClearError) {
    struct Case {
        const char* scene;
        const char* file;
        const char* sprite;
    };
    for (const Case& c : {Case{"sdl_missing", "missing.png", "test/missing"}, Case{"sdl_corrupt", "corrupt.png", "test/corrupt"}}) {
        auto platform = make_platform();
        auto err = platform->engine().load_scene_now(c.scene);
        // A bad picture does not stop the scene from loading; the error comes from the drawing
        // below.
        ASSERT_FALSE(err) << *err;
        auto file = temp_file(std::string(c.scene) + ".png");
        // A file left by an earlier run would make the last check fail.
        std::filesystem::remove(file);
        auto shot = sp::render_screenshot(platform->engine(), file, 320, 200);
        ASSERT_TRUE(shot) << c.scene;
        EXPECT_NE(shot->find(c.file), std::string::npos) << *shot;
        EXPECT_NE(shot->find(c.sprite), std::string::npos) << *shot;
        EXPECT_FALSE(std::filesystem::exists(file)) << "nothing half-drawn is written";
    }
}

TEST(RenderPictures, HalvedCopiesKeepEdgeColours) {
    sp::sdl::DecodedPicture pic = sp::sdl::decode_picture(fixtures() / "sprites" / "star.png");
    ASSERT_TRUE(pic.error.empty()) << pic.error;
    ASSERT_EQ(pic.levels.size(), 5u);  // 512, 256, 128, 64, 32
    EXPECT_EQ(pic.levels.back()->w, 32);
    // Transparent pixels just outside the star take its colour, not black, so linear
    // filtering blends the edge towards orange.
    SDL_Surface* s = pic.levels[0];
    int checked = 0;
    // Walks the middle row of the full-size picture, four bytes to a pixel, and stops one short of
    // the end so that the right-hand neighbour stays in the row.
    for (int x = 1; x < s->w - 1 && checked < 50; ++x) {
        const auto* row = static_cast<const Uint8*>(s->pixels) + (s->h / 2) * s->pitch;
        const Uint8* p = row + x * 4;
        const Uint8* right = p + 4;
        // A fully transparent pixel followed by a visible one is a left-hand edge of the star.
        if (p[3] == 0 && right[3] > 0) {
            EXPECT_GT(p[0], 200) << "x " << x;
            EXPECT_GT(p[1], 150) << "x " << x;
            ++checked;
        }
    }
    // Without this the test would pass when no edge was found.
    EXPECT_GT(checked, 0);
    pic.free();

    sp::sdl::DecodedPicture bad = sp::sdl::decode_picture(fixtures() / "sprites" / "corrupt.png");
    EXPECT_TRUE(bad.levels.empty());
    EXPECT_NE(bad.error.find("corrupt.png"), std::string::npos) << bad.error;
}

// The browser build has no threads: the loader decodes on the caller's thread, a
// little per call, and must hand out the same pictures and errors as the threaded one.
TEST(RenderPictures, LoaderWithAndWithoutThreadsGivesTheSamePictures) {
    const std::vector<std::string> files = {(fixtures() / "sprites" / "star.png").string(),
                                            (fixtures() / "sprites" / "red.png").string(),
                                            (fixtures() / "sprites" / "corrupt.png").string()};
    // Keeps just the facts to compare, so the pictures can be freed as they arrive.
    struct Result { std::size_t levels; int w; bool failed; };
    // Loads all the files with the given number of workers, where 0 means decoding on this thread.
    // With wait set, only the middle file is waited for, and the others must still arrive through
    // take_done.
    auto load = [&](unsigned workers, bool wait) {
        sp::sdl::PictureLoader loader(workers);
        for (const auto& f : files) loader.request(f);
        if (wait) loader.wait_for({files[1]});
        std::map<std::string, Result> got;
        // The limit on rounds turns a lost file into a failed test instead of an endless loop.
        for (int round = 0; round < 1000 && got.size() < files.size(); ++round) {
            for (auto& [path, pic] : loader.take_done(0.0)) {
                // A failed picture has no levels, so its width is recorded as 0 rather than read
                // from an empty list.
                got[path] = {pic.levels.size(), pic.levels.empty() ? 0 : pic.levels[0]->w, !pic.error.empty()};
                pic.free();
            }
            // Workers need time between polls. Without them take_done does the decoding itself, so
            // a pause would gain nothing.
            if (workers) SDL_Delay(1);
        }
        EXPECT_TRUE(loader.idle());
        return got;
    };
    auto threaded = load(2, false);
    for (bool wait : {false, true}) {
        auto inline_ = load(0, wait);
        ASSERT_EQ(inline_.size(), files.size()) << "every file arrives, wait_for " << wait;
        for (const auto& f : files) {
            // Indexing a map adds an empty entry for a missing key, which is why the number of
            // results is asserted first.
            EXPECT_EQ(inline_[f].levels, threaded[f].levels) << f;
            EXPECT_EQ(inline_[f].w, threaded[f].w) << f;
            EXPECT_EQ(inline_[f].failed, threaded[f].failed) << f;
        }
    }
    // The comparisons above would also pass if both ways were wrong alike, so the threaded results
    // are checked against known values.
    EXPECT_TRUE(threaded[files[2]].failed) << "the corrupt file is an error";
    EXPECT_EQ(threaded[files[0]].levels, 5u);
}

// The windowed run of the pixel scene that the next tests share: a screenshot after
// `at` seconds of game time, muted unless asked.
sp::WindowOptions pixel_scene_window(int width, int height, std::filesystem::path shot, double at,
                                     bool mute = true) {
    sp::WindowOptions o;
    o.asset_root = intact_fixtures();
    o.start_scene = "sdl_pixels";
    o.mute = mute;
    o.width = width;
    o.height = height;
    o.screenshot = std::move(shot);
    o.screenshot_at = at;
    return o;
}

// The whole windowed run on the dummy video driver: the software renderer on the
// window's surface.
TEST(WindowRun, ScreenshotAfterGameTimeThenExitZero) {
    auto file = temp_file("window.png");
    // Removed first, so the picture read below can only come from this run.
    std::filesystem::remove(file);
    ASSERT_EQ(sp::run_window(pixel_scene_window(640, 360, file, 0.2)), 0);
    Picture pic(file);
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic.width(), 640);
    EXPECT_TRUE(near(pic.at(104, 180), {255, 0, 0}, 2)) << show(pic.at(104, 180));
    EXPECT_TRUE(near(pic.at(10, 10), kBackground, 2)) << show(pic.at(10, 10));
}

// --trace: the window prints the runner's events as it plays (the browser page's test
// reads them from its console).
TEST(WindowRun, TracePrintsTheRunnersEvents) {
    sp::WindowOptions o = pixel_scene_window(320, 200, temp_file("traced.png"), 0.1);
    o.trace = true;
    testing::internal::CaptureStdout();
    int status = sp::run_window(o);
    // Ends the capture before any assertion can leave the test, so that later output is not
    // swallowed.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    std::istringstream lines(out);
    std::string line, first;
    int n = 0;
    while (std::getline(lines, line)) {
        // With exceptions switched off, the parser returns a discarded value for bad text, and the
        // failure can then show the line.
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "not one JSON object: " << line;
        ASSERT_TRUE(j.contains("frame") && j.contains("t") && j.contains("event")) << line;
        if (n++ == 0) first = line;
    }
    // Compared as text, so the order of the keys and the number format count too. If nothing was
    // printed, first is empty and this fails.
    EXPECT_EQ(first, R"({"frame":0,"t":0,"event":"scene","name":"sdl_pixels"})");
}

// A grown-up sees why the game is quiet: a small sign in the bottom-left corner while
// muted, nothing there otherwise, and the scene untouched either way.
TEST(WindowRun, MutedWindowShowsASmallSignInTheCorner) {
    auto shot = [](bool mute) {
        auto file = temp_file(mute ? "muted.png" : "sound_on.png");
        EXPECT_EQ(sp::run_window(pixel_scene_window(640, 360, file, 0.1, mute)), 0);
        return Picture(file);
    };
    Picture muted = shot(true), sound_on = shot(false);
    ASSERT_TRUE(muted.ok() && sound_on.ok());
    sp::sdl::MuteSignPlace p = sp::sdl::mute_sign_place(640, 360);
    // At this size the limits are a side under 36 px, a right edge left of 64 and a top edge below
    // 306.
    EXPECT_LT(p.side, 0.1f * 360) << "small";
    EXPECT_LT(p.cx + p.side / 2, 640 * 0.1f);
    EXPECT_GT(p.cy - p.side / 2, 360 * 0.85f);
    // Reads a point given as an offset from the sign's centre in fractions of its side, so the
    // probes follow the sign if its size changes.
    auto px = [&](const Picture& pic, float dx, float dy) {
        return pic.at(static_cast<int>(p.cx + dx * p.side), static_cast<int>(p.cy + dy * p.side));
    };
    Rgb speaker = px(muted, -0.15f, 0.06f), disc = px(muted, 0, 0.3f);
    EXPECT_LT(speaker.r + speaker.g + speaker.b, 3 * 110) << "the loudspeaker is dark: " << show(speaker);
    EXPECT_TRUE(near(disc, {214, 224, 235}, 12)) << "a light disc behind it: " << show(disc);
    for (auto [dx, dy] : {std::pair{-0.15f, 0.06f}, std::pair{0.0f, 0.3f}})
        EXPECT_TRUE(near(px(sound_on, dx, dy), kBackground, 2)) << "no sign with the sound on";
    for (const Picture* pic : {&muted, &sound_on}) {
        EXPECT_TRUE(near(pic->at(104, 180), {255, 0, 0}, 2)) << show(pic->at(104, 180));
        // One whole side right of the centre is half a side beyond the sign's edge.
        EXPECT_TRUE(near(pic->at(static_cast<int>(p.cx + p.side), static_cast<int>(p.cy)), kBackground, 2)) << "the sign stays in its corner";
    }
}

// The runs share one set of options, and each changes only what it needs to fail, so their order
// matters: the scene and the assets are made good again before the last run, leaving the video
// driver as the cause.
TEST(WindowRun, FailuresExitOne) {
    sp::WindowOptions o;
    o.asset_root = fixtures();
    o.mute = true;
    o.width = 320;
    o.height = 200;
    o.screenshot = temp_file("never.png");
    o.screenshot_at = 5;

    o.start_scene = "sdl_missing";
    EXPECT_EQ(sp::run_window(o), 1) << "a missing picture";
    o.start_scene = "no_such_scene";
    EXPECT_EQ(sp::run_window(o), 1) << "an unknown start scene";
    o.start_scene = "sdl_pixels";
    o.asset_root = fixtures() / "nowhere";
    EXPECT_EQ(sp::run_window(o), 1) << "no manifest";

    o.asset_root = intact_fixtures();
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    EXPECT_EQ(sp::run_window(o), 1) << "no display";
    // The environment belongs to the whole process, so the dummy driver is put back for tests that
    // run later. The check above is not fatal, so this line is reached even when it fails.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace
