// The page's picture worker: its decoder (web/decoder/png_decode.cpp, stb_image) gives
// the pixels the window's decoder gives, for every kind of PNG the asset build and
// pngquant write; and the loader with a decoder elsewhere sends only checked bytes,
// takes the pictures back in later frames, and decodes on its own when that decoder
// stops or goes silent.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <deque>
#include <fstream>
#include <thread>

#include "../../web/decoder/png_decode.h"
#include "platform/backend/sdl/picture_loader.h"
#include "platform/backend/sdl/raster_painter.h"
#include "platform/backend/sdl/texture_cache.h"
#include "platform/core/file_read.h"
#include "platform/core/picture_header.h"
#include "sdl_test_support.h"
#include "support/png_bytes.h"

using namespace sdltest;
namespace fs = std::filesystem;

namespace {

// A PNG of any colour type and depth; samples: one value per channel per pixel.
std::string png(int w, int h, int depth, int type, const std::vector<int>& samples, const std::string& chunks = "") {
    using namespace pngbytes;
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    std::string raw;
    std::size_t at = 0;
    for (int y = 0; y < h; ++y) {
        raw += '\0';  // no filter
        int bits = 0, acc = 0;
        for (int i = 0; i < w * channels; ++i) {
            const int v = samples[at++];
            if (depth == 16) {
                raw += static_cast<char>(v >> 8);
                raw += static_cast<char>(v & 0xff);
            } else if (depth == 8) {
                raw += static_cast<char>(v);
            } else {
                acc = acc << depth | v;
                bits += depth;
                if (bits == 8) raw += static_cast<char>(acc), bits = acc = 0;
            }
        }
        if (bits) raw += static_cast<char>(acc << (8 - bits));
    }
    const std::string header = be32(w) + be32(h) + static_cast<char>(depth) + static_cast<char>(type) + std::string(3, '\0');
    return signature() + chunk("IHDR", header) + chunks + chunk("IDAT", zlib_stored(raw)) + chunk("IEND", "");
}

std::vector<int> noise(std::size_t n, int below, unsigned seed) {
    std::vector<int> v(n);
    for (auto& x : v) x = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % below;
    return v;
}

fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = temp_file(name);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
}

// The worker's pixels in the surface the page makes of them.
SDL_Surface* worker_surface(const fs::path& file, std::string* error) {
    std::string bytes;
    if (auto err = sp::read_file(file, 1 << 26, bytes)) {
        *error = *err;
        return nullptr;
    }
    sp::decoder::Pixels px =
        sp::decoder::decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
    if (!px.data) return nullptr;
    SDL_Surface* s = sp::sdl::decoded_surface(px.width, px.height);
    if (s) {
        EXPECT_EQ(px.channels, 4);
        const int row = px.width * 4;
        for (int y = 0; y < px.height; ++y)
            std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch, px.data + y * row, static_cast<std::size_t>(row));
    }
    sp::decoder::free_pixels(px);
    return s;
}

::testing::AssertionResult same_rgba(SDL_Surface* a, SDL_Surface* b) {
    SDL_Surface* x = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_Surface* y = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_RGBA32, 0);
    auto r = ::testing::AssertionSuccess();
    if (x->w != y->w || x->h != y->h) r = ::testing::AssertionFailure() << x->w << "x" << x->h << " against " << y->w << "x" << y->h;
    for (int row = 0; row < x->h && r; ++row)
        for (int i = 0; i < x->w * 4 && r; ++i) {
            const int p = static_cast<const Uint8*>(x->pixels)[row * x->pitch + i];
            const int q = static_cast<const Uint8*>(y->pixels)[row * y->pitch + i];
            if (p != q) r = ::testing::AssertionFailure() << "pixel (" << i / 4 << ", " << row << ") channel " << i % 4 << ": " << p << " against " << q;
        }
    SDL_FreeSurface(x);
    SDL_FreeSurface(y);
    return r;
}

TEST(WebDecoder, GivesTheWindowsPixelsForEveryKindOfPng) {
    using namespace pngbytes;
    const int w = 37, h = 23;  // odd sizes: rows that end inside a byte
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // A palette of `colours` entries, and alpha for most of them.
    auto plte = [](int colours) {
        std::string rgb;
        for (int i = 0; i < colours; ++i) rgb += std::string{static_cast<char>(i * 7), static_cast<char>(255 - i), static_cast<char>(i * 13)};
        return chunk("PLTE", rgb);
    };
    auto trns = [](int colours) {
        std::string a;
        for (int i = 0; i < colours * 3 / 4; ++i) a += static_cast<char>(i * 17 % 256);
        return chunk("tRNS", a);
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"grey", png(w, h, 8, 0, noise(n, 256, 1))},
        {"grey, 1 bit", png(w, h, 1, 0, noise(n, 2, 2))},
        {"grey with alpha", png(w, h, 8, 4, noise(n * 2, 256, 3))},
        {"RGB", png(w, h, 8, 2, noise(n * 3, 256, 4))},
        {"RGBA", png(w, h, 8, 6, noise(n * 4, 256, 5))},
        {"RGBA, 16 bits", png(w, h, 16, 6, noise(n * 4, 65536, 6))},
        {"palette (pngquant, opaque)", png(w, h, 8, 3, noise(n, 200, 7), plte(200))},
        {"palette with alpha (pngquant)", png(w, h, 8, 3, noise(n, 200, 8), plte(200) + trns(200))},
        {"palette, 4 bits, with alpha", png(w, h, 4, 3, noise(n, 16, 9), plte(16) + trns(16))},
        {"palette, 2 bits", png(w, h, 2, 3, noise(n, 4, 10), plte(4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = write("kind.png", c.bytes);
        sp::sdl::DecodedPicture window = sp::sdl::decode_picture(file, true);
        ASSERT_EQ(window.levels.size(), 1u) << window.error;
        std::string error;
        SDL_Surface* worker = worker_surface(file, &error);
        ASSERT_NE(worker, nullptr) << error;
        EXPECT_TRUE(same_rgba(window.levels[0], worker));
        SDL_FreeSurface(worker);
        window.free();
    }
}

TEST(WebDecoder, GivesTheWindowsPixelsForTheGamesPictures) {
    // Every 25th prepared copy of the built assets: backgrounds, soft edges, outlines.
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(SHAPEPLAY_ASSET_DIR) / "prepared"))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 25u);
    for (std::size_t i = 0; i < files.size(); i += 25) {
        SCOPED_TRACE(files[i].string());
        sp::sdl::DecodedPicture window = sp::sdl::decode_picture(files[i], true);
        ASSERT_EQ(window.levels.size(), 1u) << window.error;
        std::string error;
        SDL_Surface* worker = worker_surface(files[i], &error);
        ASSERT_NE(worker, nullptr) << error;
        EXPECT_TRUE(same_rgba(window.levels[0], worker));
        SDL_FreeSurface(worker);
        window.free();
    }
}

TEST(WebDecoder, ADamagedPictureIsAnErrorNotACrash) {
    std::string good = pngbytes::picture(8, 8);
    std::string error;
    // Deflate data cut short and scrambled, behind a header and chunks that look right.
    std::string bad = good;
    for (std::size_t i = 41; i < bad.size() - 16; ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5a);
    sp::decoder::Pixels p = sp::decoder::decode_png(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), &error);
    EXPECT_EQ(p.data, nullptr);
    EXPECT_FALSE(error.empty());
}

// The page only walks a picture's chunks on its main thread; the worker counts the
// inflation, so a bomb with an honest header goes out and comes back refused.
TEST(WebDecoder, ABombPassesThePagesChunkCheckAndTheWorkerRefusesIt) {
    using namespace pngbytes;
    const std::string bomb =
        signature() + ihdr(5, 3) + chunk("IDAT", zlib_stored(std::string(300000, '\0'))) + chunk("IEND", "");
    sp::PictureSize size;
    EXPECT_EQ(sp::check_png_chunks(bomb, size), std::nullopt);
    std::string error;
    sp::decoder::Pixels p = sp::decoder::decode_png(reinterpret_cast<const unsigned char*>(bomb.data()), bomb.size(), &error);
    EXPECT_EQ(p.data, nullptr);
    EXPECT_NE(error.find("a decompression bomb"), std::string::npos) << error;
}

// The rasteriser takes a decoded picture's pixels over rather than copying them: what
// it draws is what a copy draws, and the pixels outlive the surface they came in.
TEST(WebDecoder, APictureTakenOverFromItsSurfaceDrawsAsACopyDoes) {
    const int w = 13, h = 7;  // odd sizes: no row a whole number of four-pixel steps
    const std::vector<int> samples = noise(static_cast<std::size_t>(w) * h * 4, 256, 7);
    auto fill = [&](SDL_Surface* s) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
                static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = static_cast<Uint8>(samples[y * w * 4 + x]);
        return s;
    };
    auto drawn = [&](const sp::sdl::Picture& p) {
        sp::sdl::RasterPainter frame(w, h);
        frame.begin_frame(nullptr, false);
        frame.clear({40, 90, 160, 255});
        frame.copy(p, {0, 0, float(w), float(h)}, 0, false, false, {255, 255, 255, 255});
        frame.end_frame();
        const sp::raster::Target t = frame.frame();
        std::vector<Uint32> out;
        for (int y = 0; y < h; ++y) out.insert(out.end(), t.px + y * t.stride, t.px + y * t.stride + w);
        return out;
    };
    sp::sdl::RasterPainter painter(1, 1);
    SDL_Surface* copy = fill(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    const std::unique_ptr<sp::sdl::Picture> copied = painter.make_picture(copy);
    const std::vector<Uint32> expected = drawn(*copied);
    SDL_FreeSurface(copy);

    struct Case { const char* what; SDL_Surface* surface; };
    for (const Case& c : {Case{"the page's decoded surface", sp::sdl::decoded_surface(w, h)},
                          Case{"a surface SDL allocated", SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)},
                          Case{"rows with padding (copied)", SDL_CreateRGBSurfaceWithFormat(0, w + 3, h, 32, SDL_PIXELFORMAT_RGBA32)}}) {
        ASSERT_NE(c.surface, nullptr) << c.what;
        if (c.surface->w != w) c.surface->w = w;  // the padded one: w pixels of longer rows
        std::unique_ptr<sp::sdl::Picture> taken = painter.take_picture(fill(c.surface));
        SDL_FreeSurface(c.surface);  // ASan: the picture must not read freed pixels, nor free them twice
        ASSERT_NE(taken, nullptr) << c.what;
        EXPECT_EQ(drawn(*taken), expected) << c.what;
    }
}

// A decoder elsewhere, answered by the test: it decodes with the worker's decoder
// when told to.
class FakeRemote : public sp::sdl::RemoteDecoder {
public:
    struct Shared {
        bool working = true;
        std::deque<std::pair<int, std::string>> sent;  // id, bytes
        std::deque<int> answered;                      // ids decoded, waiting to be received
    };
    explicit FakeRemote(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    bool working() override { return s_->working; }
    void send(int id, const std::string& bytes) override { s_->sent.emplace_back(id, bytes); }
    std::optional<Reply> receive() override {
        if (s_->answered.empty()) return std::nullopt;
        const int id = s_->answered.front();
        s_->answered.pop_front();
        Reply r;
        r.id = id;
        for (const auto& [sent_id, bytes] : s_->sent) {
            if (sent_id != id) continue;
            std::string why;
            sp::decoder::Pixels px =
                sp::decoder::decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &why);
            if (!px.data) {
                r.picture.error = why;
                break;
            }
            SDL_Surface* s = sp::sdl::decoded_surface(px.width, px.height);
            for (int y = 0; y < px.height; ++y)
                std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch, px.data + y * px.width * 4,
                            static_cast<std::size_t>(px.width * 4));
            sp::decoder::free_pixels(px);
            r.picture.levels.push_back(s);
        }
        return r;
    }
    // Answers the oldest job not answered yet.
    void answer_next() {
        for (const auto& [id, bytes] : s_->sent)
            if (std::find(done_.begin(), done_.end(), id) == done_.end()) {
                done_.push_back(id);
                s_->answered.push_back(id);
                return;
            }
    }

private:
    std::shared_ptr<Shared> s_;
    std::vector<int> done_;
};

class RemotePictures : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 6; ++i) files.push_back(write("remote" + std::to_string(i) + ".png", pngbytes::picture(4 + i, 3)).string());
    }
    std::unique_ptr<sp::sdl::PictureLoader> loader(double patience = 20) {
        auto remote = std::make_unique<FakeRemote>(shared);
        fake = remote.get();
        return std::make_unique<sp::sdl::PictureLoader>(std::move(remote), patience);
    }
    static std::map<std::string, sp::sdl::DecodedPicture> take(sp::sdl::PictureLoader& l) {
        std::map<std::string, sp::sdl::DecodedPicture> out;
        for (auto& [path, pic] : l.take_done()) out[path] = std::move(pic);
        return out;
    }
    std::shared_ptr<FakeRemote::Shared> shared = std::make_shared<FakeRemote::Shared>();
    FakeRemote* fake = nullptr;
    std::vector<std::string> files;
};

TEST_F(RemotePictures, ComeBackInALaterFrameAndOnlyCheckedBytesGoOut) {
    auto l = loader();
    EXPECT_FALSE(l->can_wait());
    const std::string hostile = write("hostile.png", pngbytes::claiming(30000, 30000)).string();
    l->request(files[0], true);
    l->request(hostile, true);
    l->wait_for({files[0]});  // returns at once: the page's main thread never blocks
    ASSERT_EQ(shared->sent.size(), 1u) << "the refused file never leaves";
    std::string on_disk;
    ASSERT_FALSE(sp::read_file(files[0], 1 << 20, on_disk));
    EXPECT_EQ(shared->sent[0].second, on_disk);

    auto first = take(*l);
    ASSERT_EQ(first.size(), 1u) << "only the refusal, at once";
    EXPECT_NE(first[hostile].error.find("claims 30000 x 30000 pixels"), std::string::npos) << first[hostile].error;
    EXPECT_FALSE(l->idle());

    fake->answer_next();
    auto later = take(*l);
    ASSERT_EQ(later.size(), 1u);
    sp::sdl::DecodedPicture& pic = later[files[0]];
    ASSERT_EQ(pic.levels.size(), 1u) << pic.error;
    EXPECT_TRUE(pic.prepared);
    EXPECT_EQ(pic.levels[0]->w, 4);
    EXPECT_TRUE(l->idle());
    for (auto& [p, d] : first) d.free();
    pic.free();
}

TEST_F(RemotePictures, WhatAFrameWaitsForGoesOutFirstAndFewAreAwayAtOnce) {
    auto l = loader();
    for (int i = 0; i < 5; ++i) l->request(files[i], true);
    const std::size_t away = shared->sent.size();
    EXPECT_LT(away, 5u) << "some wait at home, so that a frame's own pictures can go first";
    l->request(files[5], true);  // as the texture cache asks for a copy, then waits for it
    l->wait_for({files[5]});
    fake->answer_next();
    for (auto& [p, d] : take(*l)) d.free();
    ASSERT_EQ(shared->sent.size(), away + 1);
    std::string wanted;
    ASSERT_FALSE(sp::read_file(files[5], 1 << 20, wanted));
    EXPECT_EQ(shared->sent.back().second, wanted) << "the picture the frame waits for went next";
    for (int i = 0; i < 10 && !l->idle(); ++i) {
        for (std::size_t k = 0; k < shared->sent.size(); ++k) fake->answer_next();
        for (auto& [p, d] : l->take_done()) d.free();
    }
    EXPECT_TRUE(l->idle());
}

TEST_F(RemotePictures, AStoppedOrSilentDecoderHandsItsWorkBack) {
    struct Case {
        const char* what;
        double patience;
        bool stops;
    } cases[] = {{"it stopped", 20, true}, {"it went silent", 0.05, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shared = std::make_shared<FakeRemote::Shared>();
        auto l = loader(c.patience);
        for (int i = 0; i < 3; ++i) l->request(files[i], true);
        ASSERT_FALSE(shared->sent.empty());
        if (c.stops) shared->working = false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::map<std::string, sp::sdl::DecodedPicture> got;
        for (int round = 0; round < 10 && got.size() < 3; ++round)
            for (auto& [path, pic] : l->take_done(-1)) got[path] = std::move(pic);
        ASSERT_EQ(got.size(), 3u) << "no picture is lost";
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(got[files[i]].levels.size(), 1u) << got[files[i]].error;
            EXPECT_EQ(got[files[i]].levels[0]->w, 4 + i);
        }
        EXPECT_TRUE(l->can_wait()) << "the loader decodes on its own now";
        EXPECT_TRUE(l->take_done().empty()) << "and each picture came once";
        for (auto& [p, d] : got) d.free();
    }
}

TEST_F(RemotePictures, TheFirstFrameWaitsWithoutBlockingUntilItsPicturesAreThere) {
    sp::SpriteAsset sprite;
    sprite.id = "test/remote";
    sprite.file = files[2];
    sprite.levels = {{6, 3}};
    sprite.levels_dir = fs::path(files[2]).parent_path();
    fs::copy_file(files[2], sp::level_file(sprite, 0), fs::copy_options::overwrite_existing);
    sp::sdl::RasterPainter painter{16, 16};
    sp::sdl::TextureCache cache(painter, "", std::shared_ptr<sp::sdl::PictureLoader>(loader()));
    auto err = cache.prepare({{&sprite, 6}}, true);
    ASSERT_FALSE(err) << *err;
    EXPECT_TRUE(cache.missing());
    EXPECT_EQ(cache.get(&sprite, 6), nullptr);
    fake->answer_next();
    err = cache.prepare({{&sprite, 6}}, true);
    ASSERT_FALSE(err) << *err;
    EXPECT_FALSE(cache.missing());
    const sp::sdl::Picture* p = cache.get(&sprite, 6);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->w, 6);
}

// A copy that arrived but waits to be made drawable (the frame ran out of time) must
// not be decoded again as a whole picture: its chain replaced the copy the sprite
// held and left the sprite drawing freed memory (the page crashed in learn shapes).
TEST_F(RemotePictures, ACopyWaitingToBeMadeDrawableIsNotDecodedAgain) {
    sp::SpriteAsset sprites[2];
    for (int i = 0; i < 2; ++i) {
        sprites[i].id = "test/copy" + std::to_string(i);
        sprites[i].levels = {{64, 64}};
        sprites[i].levels_dir = temp_file("copies" + std::to_string(i));
        fs::create_directories(sprites[i].levels_dir);
        std::ofstream(sp::level_file(sprites[i], 0), std::ios::binary | std::ios::trunc) << pngbytes::picture(64, 64);
        sprites[i].file = sp::level_file(sprites[i], 0);
    }
    const std::vector<sp::sdl::SpriteDraw> frame{{&sprites[0], 64}, {&sprites[1], 64}};
    sp::sdl::RasterPainter painter{16, 16};
    sp::sdl::TextureCache cache(painter, "", std::shared_ptr<sp::sdl::PictureLoader>(loader()));
    ASSERT_FALSE(cache.prepare(frame, false));
    fake->answer_next();
    fake->answer_next();
    cache.poll(0.0);  // no time to spare: one copy is made drawable, the other waits
    ASSERT_EQ(cache.loaded_count(), 1u);
    auto err = cache.prepare(frame, true);
    ASSERT_FALSE(err) << *err;
    EXPECT_FALSE(cache.missing());
    EXPECT_EQ(shared->sent.size(), 2u) << "nothing goes out twice";
    EXPECT_EQ(cache.texture_bytes(), 2u * 64 * 64 * 4) << "two copies, no chain";
    for (int f = 0; f < 3 * static_cast<int>(sp::sdl::TextureCache::kSwapAge); ++f) {
        for (const auto& d : frame) {
            const sp::sdl::Picture* p = cache.get(d.sprite, d.px);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->w, 64);
        }
        cache.next_frame();
    }
}

}  // namespace
