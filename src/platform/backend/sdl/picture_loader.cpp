#include "platform/backend/sdl/picture_loader.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>

#include "platform/backend/host/host.h"

namespace sp::sdl {
namespace {

constexpr int kSmallestLevel = 16;

bool has_clear_pixels(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if (row[x * 4 + 3] == 0) return true;
    }
    return false;
}

// Transparent pixels take the average colour of their coloured neighbours (two rings
// out), so filtering across an edge blends towards the edge colour, not black.
void bleed(SDL_Surface* s) {
    if (!has_clear_pixels(s)) return;
    const int w = s->w, h = s->h, pitch = s->pitch;
    auto* px = static_cast<std::uint8_t*>(s->pixels);
    auto index = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x; };
    std::vector<std::uint8_t> filled(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) filled[index(x, y)] = px[y * pitch + x * 4 + 3] != 0;
    std::vector<std::pair<int, int>> grown;
    for (int pass = 0; pass < 2; ++pass) {
        grown.clear();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (filled[index(x, y)]) continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
                    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                        if (!filled[index(xx, yy)]) continue;
                        const std::uint8_t* q = px + yy * pitch + xx * 4;
                        r += q[0], g += q[1], b += q[2], ++n;
                    }
                }
                if (n == 0) continue;
                std::uint8_t* p = px + y * pitch + x * 4;
                p[0] = static_cast<std::uint8_t>(r / n);
                p[1] = static_cast<std::uint8_t>(g / n);
                p[2] = static_cast<std::uint8_t>(b / n);
                grown.emplace_back(x, y);
            }
        }
        if (grown.empty()) break;
        for (auto [x, y] : grown) filled[index(x, y)] = 1;
    }
}

// Half-size copy: each pixel the alpha-weighted mean of a 2x2 block.
SDL_Surface* halve(const SDL_Surface* s) {
    int w = std::max(1, s->w / 2), h = std::max(1, s->h / 2);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) return nullptr;
    auto* src = static_cast<const std::uint8_t*>(s->pixels);
    auto* dst = static_cast<std::uint8_t*>(out->pixels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, a = 0, cr = 0, cg = 0, cb = 0;
            for (int dy = 0; dy < 2; ++dy) {
                int yy = std::min(s->h - 1, y * 2 + dy);
                for (int dx = 0; dx < 2; ++dx) {
                    int xx = std::min(s->w - 1, x * 2 + dx);
                    const std::uint8_t* q = src + yy * s->pitch + xx * 4;
                    r += q[0] * q[3], g += q[1] * q[3], b += q[2] * q[3], a += q[3];
                    cr += q[0], cg += q[1], cb += q[2];
                }
            }
            std::uint8_t* p = dst + y * out->pitch + x * 4;
            if (a > 0) {
                p[0] = static_cast<std::uint8_t>(r / a);
                p[1] = static_cast<std::uint8_t>(g / a);
                p[2] = static_cast<std::uint8_t>(b / a);
            } else {
                p[0] = static_cast<std::uint8_t>(cr / 4);
                p[1] = static_cast<std::uint8_t>(cg / 4);
                p[2] = static_cast<std::uint8_t>(cb / 4);
            }
            p[3] = static_cast<std::uint8_t>((a + 2) / 4);
        }
    }
    return out;
}

}  // namespace

void DecodedPicture::free() {
    for (SDL_Surface* s : levels) SDL_FreeSurface(s);
    levels.clear();
}

DecodedPicture decode_picture(const std::filesystem::path& file, bool prepared) {
    DecodedPicture out;
    out.prepared = prepared;
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) {
        out.error = "cannot read picture '" + file.string() + "': " + IMG_GetError();
        return out;
    }
    if (prepared) {
        out.levels.push_back(raw);
        return out;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) {
        out.error = "cannot convert picture '" + file.string() + "': " + SDL_GetError();
        return out;
    }
    bleed(s);
    out.levels.push_back(s);
    while (std::max(s->w, s->h) > kSmallestLevel * 2 && std::min(s->w, s->h) >= 2) {
        s = halve(s);
        if (!s) break;
        bleed(s);
        out.levels.push_back(s);
    }
    return out;
}

unsigned PictureLoader::default_workers() {
    if (!host::kThreads) return 0;
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u);
}

PictureLoader::PictureLoader(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

PictureLoader::~PictureLoader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    for (auto& [path, pic] : done_) pic.free();
}

void PictureLoader::request(const std::string& path, bool prepared) {
    {
        std::lock_guard lock(mutex_);
        if (!known_.insert(path).second) return;
        queue_.push_back(path);
        if (prepared) prepared_.insert(path);
    }
    wake_.notify_one();
}

void PictureLoader::wait_for(const std::vector<std::string>& paths) {
    for (const auto& p : paths) request(p);
    if (threads_.empty()) {
        for (const auto& p : paths) decode_inline(p);
        return;
    }
    std::unique_lock lock(mutex_);
    // What a frame waits for jumps the queue of pictures loaded ahead.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        auto q = std::find(queue_.begin(), queue_.end(), *it);
        if (q == queue_.end()) continue;
        queue_.erase(q);
        queue_.push_front(*it);
    }
    finished_.wait(lock, [&] {
        return std::all_of(paths.begin(), paths.end(), [&](const std::string& p) {
            if (!known_.count(p)) return true;  // taken already
            return std::any_of(done_.begin(), done_.end(), [&](const auto& d) { return d.first == p; });
        });
    });
}

bool PictureLoader::idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty() && busy_ == 0;
}

std::vector<std::pair<std::string, DecodedPicture>> PictureLoader::take_done(double budget_ms) {
    if (threads_.empty() && !queue_.empty()) {
        const Uint64 start = SDL_GetPerformanceCounter();
        const double per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
        do {
            decode_inline(queue_.front());
        } while (!queue_.empty() && static_cast<double>(SDL_GetPerformanceCounter() - start) / per_ms < budget_ms);
    }
    std::lock_guard lock(mutex_);
    for (const auto& d : done_) known_.erase(d.first);
    return std::exchange(done_, {});
}

void PictureLoader::decode_inline(std::string path) {
    auto q = std::find(queue_.begin(), queue_.end(), path);
    if (q == queue_.end()) return;  // decoded already, or taken
    queue_.erase(q);
    const bool prepared = prepared_.erase(path) > 0;
    DecodedPicture pic = decode_picture(path, prepared);
    done_.emplace_back(std::move(path), std::move(pic));
}

void PictureLoader::work() {
    for (;;) {
        std::string path;
        bool prepared = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) break;
            path = std::move(queue_.front());
            queue_.pop_front();
            prepared = prepared_.erase(path) > 0;
            ++busy_;
        }
        DecodedPicture pic = decode_picture(path, prepared);
        {
            std::lock_guard lock(mutex_);
            done_.emplace_back(std::move(path), std::move(pic));
            --busy_;
        }
        finished_.notify_all();
    }
    SDL_TLSCleanup();  // SDL's per-thread error text, on a thread SDL did not make
}

}  // namespace sp::sdl
