#include "platform/backend/sdl/texture_cache.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace sp::sdl {
std::filesystem::path picture_file(const std::filesystem::path& root, const SpriteAsset& sprite) {
    // The manifest reader already puts its root in front; entries added by hand may not.
    std::error_code ec;
    if (sprite.file.is_absolute() || root.empty() || std::filesystem::exists(sprite.file, ec)) return sprite.file;
    return root / sprite.file;
}

TextureCache::TextureCache(Painter& painter, std::filesystem::path asset_root,
                           std::shared_ptr<PictureLoader> loader)
    : painter_(painter), root_(std::move(asset_root)), loader_(std::move(loader)) {
    if (!loader_) loader_ = std::make_shared<PictureLoader>();
}

TextureCache::~TextureCache() {
    for (auto& [path, pic] : ready_) pic.free();
}

const std::string& TextureCache::path_of(const SpriteAsset* s) {
    auto it = paths_.find(s);
    if (it == paths_.end()) it = paths_.emplace(s, picture_file(root_, *s).string()).first;
    return it->second;
}

void TextureCache::request(const std::vector<const SpriteAsset*>& sprites) {
    for (const SpriteAsset* s : sprites) {
        if (!s || by_sprite_.count(s)) continue;
        const std::string& path = path_of(s);
        if (auto it = by_path_.find(path); it != by_path_.end()) {
            by_sprite_[s] = it->second.get();
        } else if (!failed_.count(path)) {
            // A header that disagrees with the manifest never reaches a decoder.
            if (auto err = check_sprite_file(*s, path)) failed_[path] = *err;
            else loader_->request(path);
        }
    }
}

bool TextureCache::upload_ready(const std::string* only) {
    bool any = false;
    for (auto it = ready_.begin(); it != ready_.end();) {
        if (only && it->first != *only) {
            ++it;
            continue;
        }
        auto& [path, pic] = *it;
        if (!pic.error.empty()) {
            failed_[path] = pic.error;
        } else {
            auto e = std::make_unique<Entry>();
            // Skip the copies bigger than the one that covers the screen.
            std::size_t first = 0;
            if (largest_side_ > 0 && !full_.count(path)) {
                while (first + 1 < pic.levels.size() &&
                       std::max(pic.levels[first + 1]->w, pic.levels[first + 1]->h) >= largest_side_)
                    ++first;
            }
            e->trimmed = first > 0;
            for (std::size_t i = first; i < pic.levels.size(); ++i) {
                SDL_Surface* s = pic.levels[i];
                std::unique_ptr<Picture> p = painter_.make_picture(s);
                if (!p) break;
                e->levels.push_back(std::move(p));
                e->sides.push_back(std::max(s->w, s->h));
                e->bytes += static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4;
            }
            if (e->levels.empty()) {
                failed_[path] = "cannot make a picture of '" + path + "': " + SDL_GetError();
            } else {
                e->used = frame_;
                if (auto old = by_path_.find(path); old != by_path_.end()) {
                    // A full reload replaces a trimmed entry in place.
                    Entry* dead = old->second.get();
                    for (auto& kv : by_sprite_)
                        if (kv.second == dead) kv.second = e.get();
                    bytes_ -= dead->bytes;
                }
                bytes_ += e->bytes;
                by_path_[path] = std::move(e);
                any = true;
            }
        }
        pic.free();
        it = ready_.erase(it);
        if (only) break;
    }
    return any;
}

bool TextureCache::poll(double budget_ms) {
    for (auto& d : loader_->take_done()) ready_.push_back(std::move(d));
    if (ready_.empty()) {
        if (trim_heap_ && loader_->idle()) {
            // Decoding leaves big freed buffers in the workers' heaps: give them back.
            malloc_trim(0);
            trim_heap_ = false;
        }
        return false;
    }
    trim_heap_ = true;
    Uint64 start = SDL_GetPerformanceCounter();
    double per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    bool any = false;
    // Uploads cost time on the main thread: spread a scene's pictures over frames.
    while (!ready_.empty()) {
        std::string path = ready_.front().first;
        any = upload_ready(&path) || any;
        if (budget_ms >= 0 && static_cast<double>(SDL_GetPerformanceCounter() - start) / per_ms > budget_ms) break;
    }
    return any;
}

std::optional<std::string> TextureCache::prepare(const std::vector<const SpriteAsset*>& sprites, bool wait) {
    request(sprites);
    if (wait) {
        std::vector<std::string> missing;
        for (const SpriteAsset* s : sprites) {
            if (!s || by_sprite_.count(s)) continue;
            const std::string& p = path_of(s);
            if (!by_path_.count(p) && !failed_.count(p)) missing.push_back(p);
        }
        if (!missing.empty()) loader_->wait_for(missing);
    }
    poll(wait ? 0.0 : 4.0);
    for (const SpriteAsset* s : sprites) {
        if (!s || by_sprite_.count(s)) continue;
        const std::string& p = path_of(s);
        upload_ready(&p);  // what this frame needs goes first, budget or not
        if (auto it = by_path_.find(p); it != by_path_.end()) by_sprite_[s] = it->second.get();
        else if (auto f = failed_.find(p); f != failed_.end() && !error_)
            error_ = f->second.find(" (sprite '") == std::string::npos ? f->second + " (sprite '" + s->id + "')" : f->second;
    }
    return error_;
}

const Picture* TextureCache::get(const SpriteAsset* sprite, float drawn_px) {
    auto it = by_sprite_.find(sprite);
    if (it == by_sprite_.end()) return nullptr;
    Entry& e = *it->second;
    e.used = frame_;
    if (e.trimmed && !e.reloading && drawn_px > static_cast<float>(e.sides[0]) * 1.5f) {
        e.reloading = true;  // drawn bigger than kept (the window grew): load it in full
        const std::string& p = path_of(sprite);
        full_[p] = true;
        loader_->request(p);
    }
    std::size_t level = 0;
    while (level + 1 < e.levels.size() && static_cast<float>(e.sides[level + 1]) >= drawn_px) ++level;
    return e.levels[level].get();
}

const Picture* TextureCache::dot() {
    if (dot_) return dot_.get();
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
    dot_ = painter_.make_picture(s);
    SDL_FreeSurface(s);
    return dot_.get();
}

void TextureCache::next_frame(std::uint64_t max_age) {
    ++frame_;
    if (frame_ % 300 != 0) return;
    for (auto it = by_path_.begin(); it != by_path_.end();) {
        if (frame_ - it->second->used > max_age) {
            Entry* dead = it->second.get();
            std::erase_if(by_sprite_, [dead](const auto& kv) { return kv.second == dead; });
            bytes_ -= dead->bytes;
            it = by_path_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sp::sdl
