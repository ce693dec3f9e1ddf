#include "platform/backend/sdl/texture_cache.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace sp::sdl {
namespace {

constexpr int kSmallestLevel = 16;

// Transparent pixels take the average colour of their coloured neighbours (two rings
// out), so filtering across an edge blends towards the edge colour, not black.
void bleed(SDL_Surface* s) {
    const int w = s->w, h = s->h;
    auto* px = static_cast<std::uint8_t*>(s->pixels);
    const int pitch = s->pitch;
    std::vector<std::uint8_t> filled(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) filled[static_cast<std::size_t>(y) * w + x] = px[y * pitch + x * 4 + 3] != 0;
    std::vector<std::uint8_t> next;
    for (int pass = 0; pass < 2; ++pass) {
        next = filled;
        bool any = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (filled[static_cast<std::size_t>(y) * w + x]) continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    int yy = y + dy;
                    if (yy < 0 || yy >= h) continue;
                    for (int dx = -1; dx <= 1; ++dx) {
                        int xx = x + dx;
                        if (xx < 0 || xx >= w || !filled[static_cast<std::size_t>(yy) * w + xx]) continue;
                        const std::uint8_t* q = px + yy * pitch + xx * 4;
                        r += q[0], g += q[1], b += q[2], ++n;
                    }
                }
                if (n == 0) continue;
                std::uint8_t* p = px + y * pitch + x * 4;
                p[0] = static_cast<std::uint8_t>(r / n);
                p[1] = static_cast<std::uint8_t>(g / n);
                p[2] = static_cast<std::uint8_t>(b / n);
                next[static_cast<std::size_t>(y) * w + x] = 1;
                any = true;
            }
        }
        filled.swap(next);
        if (!any) break;
    }
}

// Half-size copy: each pixel the alpha-weighted mean of a 2x2 block.
SDL_Surface* halve(SDL_Surface* s) {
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

SDL_Texture* upload(SDL_Renderer* r, SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

}  // namespace

void DecodedPicture::free() {
    for (SDL_Surface* s : levels) SDL_FreeSurface(s);
    levels.clear();
}

DecodedPicture decode_picture(const std::filesystem::path& file) {
    DecodedPicture out;
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) {
        out.error = "cannot read picture '" + file.string() + "': " + IMG_GetError();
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

TextureCache::TextureCache(SDL_Renderer* renderer, std::filesystem::path asset_root)
    : renderer_(renderer), root_(std::move(asset_root)) {}

TextureCache::~TextureCache() {
    for (auto& [path, e] : by_path_)
        for (SDL_Texture* t : e->levels) SDL_DestroyTexture(t);
    if (dot_) SDL_DestroyTexture(dot_);
}

std::filesystem::path TextureCache::resolve(const SpriteAsset& sprite) const {
    if (sprite.file.is_absolute() || root_.empty()) return sprite.file;
    return root_ / sprite.file;
}

std::optional<std::string> TextureCache::prepare(const std::vector<const SpriteAsset*>& sprites) {
    struct Job {
        const SpriteAsset* sprite;
        std::string path;
        DecodedPicture picture;
    };
    std::vector<Job> jobs;
    for (const SpriteAsset* s : sprites) {
        if (!s || by_sprite_.count(s)) continue;
        std::string path = resolve(*s).string();
        if (auto it = by_path_.find(path); it != by_path_.end()) {
            by_sprite_[s] = it->second.get();
            continue;
        }
        bool queued = std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.path == path; });
        if (!queued) jobs.push_back({s, path, {}});
    }
    if (jobs.empty()) return std::nullopt;

    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) jobs[i].picture = decode_picture(jobs[i].path);
    };
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    std::size_t workers = std::min<std::size_t>({jobs.size(), hw, 8});
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();

    std::optional<std::string> error;
    for (Job& j : jobs) {
        if (!j.picture.error.empty()) {
            if (!error) error = j.picture.error + " (sprite '" + j.sprite->id + "')";
            continue;
        }
        auto e = std::make_unique<Entry>();
        for (SDL_Surface* s : j.picture.levels) {
            SDL_Texture* t = upload(renderer_, s);
            if (!t) {
                if (!error) error = "cannot make a texture of '" + j.path + "': " + SDL_GetError();
                break;
            }
            e->levels.push_back(t);
            e->sides.push_back(std::max(s->w, s->h));
        }
        j.picture.free();
        if (e->levels.empty()) continue;
        e->used = frame_;
        by_path_[j.path] = std::move(e);
    }
    for (const SpriteAsset* s : sprites) {
        if (!s || by_sprite_.count(s)) continue;
        if (auto it = by_path_.find(resolve(*s).string()); it != by_path_.end()) by_sprite_[s] = it->second.get();
    }
    return error;
}

SDL_Texture* TextureCache::get(const SpriteAsset* sprite, float drawn_px) {
    auto it = by_sprite_.find(sprite);
    if (it == by_sprite_.end()) return nullptr;
    Entry& e = *it->second;
    e.used = frame_;
    std::size_t level = 0;
    while (level + 1 < e.levels.size() && static_cast<float>(e.sides[level + 1]) >= drawn_px) ++level;
    return e.levels[level];
}

SDL_Texture* TextureCache::dot() {
    if (dot_) return dot_;
    constexpr int n = 64;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<std::uint8_t*>(s->pixels);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp((1.0f - d) * n / 2.0f, 0.0f, 1.0f);  // one-pixel soft rim
            std::uint8_t* p = px + y * s->pitch + x * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
        }
    }
    dot_ = upload(renderer_, s);
    SDL_FreeSurface(s);
    return dot_;
}

void TextureCache::next_frame(std::uint64_t max_age) {
    ++frame_;
    if (frame_ % 300 != 0) return;
    for (auto it = by_path_.begin(); it != by_path_.end();) {
        if (frame_ - it->second->used > max_age) {
            Entry* dead = it->second.get();
            for (auto s = by_sprite_.begin(); s != by_sprite_.end();) {
                if (s->second == dead) s = by_sprite_.erase(s);
                else ++s;
            }
            for (SDL_Texture* t : dead->levels) SDL_DestroyTexture(t);
            it = by_path_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sp::sdl
