// Prepared pictures: the asset build's copies are exactly the chain the picture loader
// would make itself, and the texture cache holds only the copy a sprite is drawn at,
// another once it grows or shrinks, and nothing once it is no longer drawn.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/backend/sdl/picture_loader.h"
#include "platform/backend/sdl/raster_painter.h"
#include "platform/backend/sdl/texture_cache.h"
#include "platform/core/assets.h"
#include "sdl_test_support.h"

using namespace sdltest;
using sp::sdl::TextureCache;

namespace {

namespace fs = std::filesystem;

// Equal RGBA bytes, whatever the two surfaces' formats.
::testing::AssertionResult same_pixels(SDL_Surface* a, SDL_Surface* b) {
    SDL_Surface* x = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_Surface* y = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_RGBA32, 0);
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    if (x->w != y->w || x->h != y->h) {
        r = ::testing::AssertionFailure() << x->w << "x" << x->h << " against " << y->w << "x" << y->h;
    } else {
        for (int row = 0; row < x->h && r; ++row) {
            const auto* p = static_cast<const Uint8*>(x->pixels) + row * x->pitch;
            const auto* q = static_cast<const Uint8*>(y->pixels) + row * y->pitch;
            for (int i = 0; i < x->w * 4; ++i) {
                if (p[i] == q[i]) continue;
                r = ::testing::AssertionFailure() << "pixel (" << i / 4 << ", " << row << ") channel " << i % 4 << ": "
                                                  << int(p[i]) << " against " << int(q[i]);
                break;
            }
        }
    }
    SDL_FreeSurface(x);
    SDL_FreeSurface(y);
    return r;
}

TEST(PreparedPictures, CopiesInTheAssetsAreTheChainTheLoaderMakes) {
    sp::AssetDB db;
    auto err = db.load(SHAPEPLAY_ASSET_DIR);
    ASSERT_FALSE(err) << *err;
    // Opaque; an odd aspect that halves down to 16 pixels; soft alpha; small.
    for (const char* id : {"bg/menu", "ui/balloon_3", "puzzles/star_piece1_shadow", "ui/sparkle"}) {
        SCOPED_TRACE(id);
        sp::Sprite sprite = db.sprite(id);
        ASSERT_TRUE(sprite);
        const sp::SpriteAsset& a = *sprite.asset();
        sp::sdl::DecodedPicture chain = sp::sdl::decode_picture(a.file);
        ASSERT_TRUE(chain.error.empty()) << chain.error;
        ASSERT_EQ(a.levels.size(), chain.levels.size());
        for (std::size_t i = 0; i < a.levels.size(); ++i) {
            sp::sdl::DecodedPicture copy = sp::sdl::decode_picture(sp::level_file(a, i), true);
            ASSERT_EQ(copy.levels.size(), 1u) << copy.error;
            EXPECT_EQ(copy.levels[0]->w, a.levels[i].width);
            EXPECT_EQ(copy.levels[0]->h, a.levels[i].height);
            EXPECT_TRUE(same_pixels(chain.levels[i], copy.levels[0])) << "copy " << i;
            copy.free();
        }
        chain.free();
    }
}

// A sprite whose copies halve from 512 down to 32 (and 2048 down to 32 for a background).
sp::SpriteAsset chain_of(int w, int h) {
    sp::SpriteAsset a;
    a.id = "test/chain";
    while (true) {
        a.levels.push_back({w, h});
        if (std::max(w, h) <= 32) break;
        w /= 2, h /= 2;
    }
    return a;
}

TEST(PreparedPictures, CopyForTheDrawnSize) {
    struct Case {
        const char* what;
        int w, h;
        float drawn;
        int largest_side;
        int expect;  // larger side of the chosen copy
    };
    const Case cases[] = {
        {"a button at 160 px: the smallest copy at least as big", 512, 512, 160, 1024, 256},
        {"exactly a copy's size", 512, 512, 128, 1024, 128},
        {"popping in at 33 px", 512, 512, 33, 1024, 64},
        {"smaller than the smallest copy", 512, 512, 5, 1024, 32},
        {"bigger than the picture", 512, 512, 700, 1024, 512},
        {"background drawn past the screen: the copy that covers the screen", 2048, 1536, 1280, 1024, 1024},
        {"background covering 2.4:1 on a 16:10 window", 2048, 1536, 1541, 1024, 1024},
        {"background covering 2.4:1 on a 4:3 window", 2048, 1536, 1843, 1024, 1024},
        {"background drawn over twice as big as that copy", 2048, 1536, 2100, 1024, 2048},
        {"no screen limit", 2048, 1536, 1280, 0, 2048},
    };
    for (const Case& c : cases) {
        sp::SpriteAsset a = chain_of(c.w, c.h);
        const sp::SpriteLevel& l = a.levels[TextureCache::level_for(a, c.drawn, c.largest_side)];
        EXPECT_EQ(std::max(l.width, l.height), c.expect) << c.what;
    }
}

// A star with prepared copies made by the loader itself, in a folder of its own.
class CopyCache : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("shapeplay-prepared-" + std::to_string(getpid()));
        fs::remove_all(root);
        sprite.id = "test/star";
        sprite.file = fixtures() / "sprites" / "star.png";
        sprite.levels_dir = root / "prepared" / "test" / "star";
        fs::create_directories(sprite.levels_dir);
        sp::sdl::DecodedPicture chain = sp::sdl::decode_picture(sprite.file);
        ASSERT_TRUE(chain.error.empty()) << chain.error;
        for (SDL_Surface* s : chain.levels) {
            sprite.levels.push_back({s->w, s->h});
            ASSERT_EQ(IMG_SavePNG(s, sp::level_file(sprite, sprite.levels.size() - 1).c_str()), 0);
        }
        chain.free();
    }
    void TearDown() override { fs::remove_all(root); }

    // Loads what a frame drawing the star at px needs, and returns the copy drawn.
    const sp::sdl::Picture* frame(float px, bool wait = false) {
        auto err = cache.prepare({{&sprite, px}}, wait);
        EXPECT_FALSE(err) << *err;
        const sp::sdl::Picture* p = cache.get(&sprite, px);
        cache.next_frame();
        return p;
    }

    fs::path root;
    sp::SpriteAsset sprite;
    sp::sdl::RasterPainter painter{64, 64};
    TextureCache cache{painter, root};
};

TEST_F(CopyCache, HoldsOnlyTheCopiesDrawnAndFollowsTheSize) {
    const sp::sdl::Picture* p = frame(100);
    ASSERT_NE(p, nullptr) << "a sprite with no picture yet waits for its (small) copy";
    EXPECT_EQ(p->w, 128);
    EXPECT_EQ(cache.texture_bytes(), 128u * 128 * 4) << "only that copy is made";

    // Another size: the copy a whole chain would draw from is decoded while the one
    // held is still drawn; once the old one has not been drawn for a while it goes.
    struct Step {
        float px;
        int side;
    };
    for (Step step : {Step{60, 64}, Step{200, 256}}) {
        for (int i = 0; i < 500 && frame(step.px)->w != step.side; ++i) SDL_Delay(1);
        EXPECT_EQ(frame(step.px)->w, step.side) << "drawn at " << step.px;
        for (std::uint64_t i = 0; i < 2 * TextureCache::kSwapAge; ++i) frame(step.px);
        EXPECT_EQ(cache.texture_bytes(), static_cast<std::size_t>(step.side * step.side * 4)) << "the old copy is freed";
        EXPECT_EQ(cache.loaded_count(), 1u);
    }

    // A pulse across a copy's size keeps both copies rather than loading them in turn.
    for (int i = 0; i < 500 && frame(100)->w != 128; ++i) SDL_Delay(1);
    for (std::uint64_t i = 0; i < 4 * TextureCache::kSwapAge; ++i) EXPECT_EQ(frame(i % 20 < 10 ? 100 : 200)->w, i % 20 < 10 ? 128 : 256);
    EXPECT_EQ(cache.loaded_count(), 2u);

    for (std::uint64_t i = 0; i <= TextureCache::kCopyAge + TextureCache::kSwapAge; ++i) cache.next_frame();
    EXPECT_EQ(cache.loaded_count(), 0u) << "a sprite no longer drawn gives its copies back";
    EXPECT_EQ(cache.texture_bytes(), 0u);
    ASSERT_NE(frame(200), nullptr) << "and loads one again when drawn again";
}

// Copies decoded ahead wait to be made drawable over several frames; one asked for
// again meanwhile is decoded twice, and the sprite must go on with one picture.
TEST_F(CopyCache, CopyDecodedTwiceIsKeptOnce) {
    auto loader = std::make_shared<sp::sdl::PictureLoader>();
    TextureCache fresh(painter, root, loader);
    sp::sdl::load_ahead(*loader, root, {{&sprite, 100}, {&sprite, 200}}, {}, 0);
    for (int i = 0; i < 10000 && !loader->idle(); ++i) SDL_Delay(1);  // up to 10 s on a busy machine
    fresh.poll(0.0);  // no time to spare: one of the two is made now, the other waits
    ASSERT_EQ(fresh.loaded_count(), 1u);
    auto err = fresh.prepare({{&sprite, 100}, {&sprite, 200}}, true);  // drawn twice in one frame
    ASSERT_FALSE(err) << *err;
    for (int i = 0; i < 10000 && !loader->idle(); ++i) SDL_Delay(1);  // up to 10 s on a busy machine
    fresh.poll(-1);
    EXPECT_EQ(fresh.loaded_count(), 2u);
    EXPECT_EQ(fresh.texture_bytes(), (128u * 128 + 256u * 256) * 4);
    for (float px : {100.0f, 200.0f}) {
        const sp::sdl::Picture* p = fresh.get(&sprite, px);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->w, px < 150 ? 128 : 256);
        painter.begin_frame(nullptr, true);
        painter.copy(*p, {0, 0, 64, 64}, 0, false, false, {255, 255, 255, 255});  // its pixels are still there
        painter.end_frame();
    }
}

// A page's first frame makes its pictures within a budget a call: it comes back until
// every one is there, and it is never drawn with one missing.
TEST_F(CopyCache, WaitingFrameWithinItsBudgetComesBackUntilEveryPictureIsThere) {
    std::vector<sp::SpriteAsset> stars(3, sprite);
    std::vector<sp::sdl::SpriteDraw> draws;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        stars[i].id += std::to_string(i);
        stars[i].levels_dir = root / "prepared" / ("star" + std::to_string(i));
        fs::copy(sprite.levels_dir, stars[i].levels_dir);
        draws.push_back({&stars[i], 100});
    }
    struct Case {
        const char* what;
        double budget_ms;
        int calls;
    };
    for (Case c : {Case{"no limit: all in one call", -1, 1}, Case{"no time to spare: one picture a call", 0, 3}}) {
        SCOPED_TRACE(c.what);
        TextureCache fresh(painter, root);
        fresh.set_upload_budget(c.budget_ms);
        int calls = 0;
        do {
            ++calls;
            auto err = fresh.prepare(draws, true);
            ASSERT_FALSE(err) << *err;
            bool all = std::all_of(draws.begin(), draws.end(), [&](auto& d) { return fresh.get(d.sprite, d.px); });
            EXPECT_EQ(fresh.missing(), !all) << "after call " << calls;
        } while (fresh.missing() && calls < 10);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(fresh.loaded_count(), stars.size());
    }
}

TEST_F(CopyCache, DamagedCopyIsAnErrorNamingItsFileAndSprite) {
    fs::path broken = sp::level_file(sprite, 1);
    std::ofstream(broken, std::ios::trunc | std::ios::binary) << std::string(600, 'Z');
    // As the window starts: the first frame's copies are decoded before there is a
    // cache, and a poll may take the failure before the frame asks for the copy.
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "loaded ahead" : "asked by the frame");
        auto loader = std::make_shared<sp::sdl::PictureLoader>();
        TextureCache fresh(painter, root, loader);
        if (ahead) {
            sp::sdl::load_ahead(*loader, root, {{&sprite, 200}}, {}, 0);
            for (int i = 0; i < 10000 && !loader->idle(); ++i) SDL_Delay(1);  // up to 10 s on a busy machine
            fresh.poll();
        }
        auto err = fresh.prepare({{&sprite, 200}}, true);
        ASSERT_TRUE(err);
        EXPECT_NE(err->find(broken.string()), std::string::npos) << *err;
        EXPECT_NE(err->find("test/star"), std::string::npos) << *err;
        EXPECT_EQ(fresh.get(&sprite, 200), nullptr);
    }
}

}  // namespace
