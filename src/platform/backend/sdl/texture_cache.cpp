#include "platform/backend/sdl/texture_cache.h"

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/core/activity.h"

namespace sp::sdl {
namespace {

int side_of(const SpriteLevel& l) { return std::max(l.width, l.height); }

std::filesystem::path resolve(const std::filesystem::path& root, const std::filesystem::path& file) {
    // The manifest reader already puts its root in front; entries added by hand may not.
    std::error_code ec;
    // A relative path is looked up from the working directory, and with ec a failed lookup counts
    // as absent instead of throwing. With root "assets", an existing assets/a.png is kept as it
    // is, while a.png, not found there, becomes assets/a.png.
    if (file.is_absolute() || root.empty() || std::filesystem::exists(file, ec)) return file;
    return root / file;
}

// Only a picture cropped by the screen is drawn bigger than the copy that covers it: a
// background that covers the widest screen is drawn 1.5 times a 16:10 window and 1.8
// times a 4:3 one. The next copy up would quadruple its memory for detail that soft
// art does not have.
constexpr float kMostEnlarged = 2.0f;

}  // namespace

std::filesystem::path picture_file(const std::filesystem::path& root, const SpriteAsset& sprite) {
    return resolve(root, sprite.file);
}

// The search relies on levels running from the largest at index 0 to the smallest. A sprite
// without levels also gives 0, so callers test levels.empty() before using the result as an index.
std::size_t TextureCache::level_for(const SpriteAsset& s, float drawn_px, int largest_side) {
    const std::size_t n = s.levels.size();
    if (n == 0) return 0;
    // As a whole chain is kept: nothing above the copy that covers the screen, unless
    // the picture is drawn more than kMostEnlarged times that copy.
    std::size_t first = 0;
    if (largest_side > 0) {
        while (first + 1 < n && side_of(s.levels[first + 1]) >= largest_side) ++first;
        // With sides 2048, 1024, 512 and 256 and a screen side of 1000, first stops at 1. Drawn at
        // 1500 pixels the sprite stays with copy 1, as 1500 is below 2 x 1024; at 2100 it goes
        // back to copy 0. Drawn at 300 it moves on to copy 2, because 256 would be too small.
        if (drawn_px > static_cast<float>(side_of(s.levels[first])) * kMostEnlarged) first = 0;
    }
    std::size_t i = first;
    while (i + 1 < n && static_cast<float>(side_of(s.levels[i + 1])) >= drawn_px) ++i;
    return i;
}

std::filesystem::path TextureCache::file_for(const std::filesystem::path& root, const SpriteAsset& sprite,
                                             float drawn_px, int largest_side) {
    if (sprite.levels.empty()) return picture_file(root, sprite);
    return resolve(root, level_file(sprite, level_for(sprite, drawn_px, largest_side)));
}

void load_ahead(PictureLoader& loader, const std::filesystem::path& root, const std::vector<SpriteDraw>& first,
                const std::vector<const SpriteAsset*>& later, int largest_side) {
    // The paths are built the same way as in copy_path and path_of, which lets the cache find
    // these pictures in by_path_ later. largest_side should equal the one given to
    // set_largest_side, or level_for may choose another copy than the one decoded here.
    for (const SpriteDraw& d : first)
        if (d.sprite)
            loader.request(TextureCache::file_for(root, *d.sprite, d.px, largest_side).string(), !d.sprite->levels.empty());
    for (const SpriteAsset* s : later)
        if (s && s->levels.empty()) loader.request(picture_file(root, *s).string());
}

TextureCache::TextureCache(Painter& painter, std::filesystem::path asset_root,
                           std::shared_ptr<PictureLoader> loader)
    : painter_(painter), root_(std::move(asset_root)), loader_(std::move(loader)) {
    if (!loader_) loader_ = std::make_shared<PictureLoader>(root_);
}

TextureCache::~TextureCache() {
    // Pictures decoded but never uploaded still hold their surfaces; upload_ready frees the others
    // as it goes.
    for (auto& [path, pic] : ready_) pic.free();
}

const std::string& TextureCache::path_of(const SpriteAsset* s) {
    auto it = paths_.find(s);
    // Resolving may touch the disk, so it is done once per sprite. References to values in an
    // unordered_map survive later insertions, so callers can hold the returned one while other
    // paths are added.
    if (it == paths_.end()) it = paths_.emplace(s, picture_file(root_, *s).string()).first;
    return it->second;
}

std::string TextureCache::copy_path(const SpriteAsset* s, std::size_t level) const {
    return resolve(root_, level_file(*s, level)).string();
}

void TextureCache::adopt(const SpriteAsset* s, Entry* e, std::size_t level) {
    e->owner = s;
    e->level = level;
    // A copy loaded ahead may carry an old stamp; renewing it keeps next_frame from freeing it
    // before its first draw.
    e->used = frame_;
    Use& u = uses_[s];
    if (u.wanted == level) u.wanted = SIZE_MAX;
    if (std::find(u.copies.begin(), u.copies.end(), e) == u.copies.end()) u.copies.push_back(e);
}

void TextureCache::drop(Entry* e) {
    if (e->owner) std::erase(uses_[e->owner].copies, e);
    // Sprites that share a file share its chain, so every use is searched. Each one cleared makes
    // request load the file again when next needed.
    if (!e->copy)
        for (auto& [s, u] : uses_)
            if (u.chain == e) u.chain = nullptr;
    bytes_ -= e->bytes;
    trim_heap_ = true;
    // Comes last because it destroys *e, which the lines above still read. The entry does not know
    // its own path, so the map is searched by pointer.
    std::erase_if(by_path_, [e](const auto& kv) { return kv.second.get() == e; });
}

// A lower level number means a bigger copy. Holding 1 and 4 and wanting 2 gives 1, which is
// shrunk; holding only 3 and 4 gives 3, which is enlarged. Without copies the result is nullptr.
TextureCache::Entry* TextureCache::pick(const Use& u, std::size_t level) {
    Entry* bigger = nullptr;
    Entry* smaller = nullptr;
    for (Entry* e : u.copies) {
        if (e->level == level) return e;
        if (e->level < level && (!bigger || e->level > bigger->level)) bigger = e;
        if (e->level > level && (!smaller || e->level < smaller->level)) smaller = e;
    }
    return bigger ? bigger : smaller;
}

std::optional<std::string> TextureCache::want_copy(const SpriteAsset* s, std::size_t level) {
    Use& u = uses_[s];
    for (const Entry* e : u.copies)
        if (e->level == level) return std::nullopt;
    std::string p = copy_path(s, level);
    if (failed_.count(p)) return std::nullopt;
    // Made already (loaded ahead, or arrived after the sprite stopped waiting for it
    // when it wanted another size in between): a stale wish must not hide it.
    if (auto it = by_path_.find(p); it != by_path_.end()) {
        if (u.wanted != SIZE_MAX && u.wanted != level) std::erase(waiting_[copy_path(s, u.wanted)], s);
        adopt(s, it->second.get(), level);
        return std::nullopt;
    }
    if (u.wanted == level) return p;  // on its way
    if (u.wanted != SIZE_MAX) std::erase(waiting_[copy_path(s, u.wanted)], s);
    // A header that disagrees with the manifest never reaches a decoder.
    if (auto err = check_sprite_level(*s, level)) {
        failed_[p] = *err;
        return std::nullopt;
    }
    u.wanted = level;
    waiting_[p].push_back(s);
    loader_->request(p, true);
    return p;
}

void TextureCache::request(const std::vector<const SpriteAsset*>& sprites) {
    for (const SpriteAsset* s : sprites) {
        if (!s || !s->levels.empty()) continue;
        if (auto u = uses_.find(s); u != uses_.end() && u->second.chain) continue;
        const std::string& path = path_of(s);
        if (auto it = by_path_.find(path); it != by_path_.end()) {
            // Another sprite with the same file has already brought the chain in, so no second
            // decode is needed.
            uses_[s].chain = it->second.get();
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
        auto held = by_path_.find(path);
        if (pic.prepared && held != by_path_.end()) {
            // Asked for again while it waited here: the copy made first stays (sprites hold it).
            if (auto w = waiting_.find(path); w != waiting_.end())
                for (const SpriteAsset* s : w->second) adopt(s, held->second.get(), uses_[s].wanted);
        } else if (!pic.error.empty()) {
            failed_[path] = pic.error;
        } else {
            auto e = std::make_unique<Entry>();
            e->copy = pic.prepared;
            // A chain skips the copies bigger than the one that covers the screen.
            std::size_t first = 0;
            if (!e->copy && largest_side_ > 0 && !full_.count(path)) {
                while (first + 1 < pic.levels.size() &&
                       std::max(pic.levels[first + 1]->w, pic.levels[first + 1]->h) >= largest_side_)
                    ++first;
            }
            e->trimmed = first > 0;
            for (std::size_t i = first; i < pic.levels.size(); ++i) {
                SDL_Surface* s = pic.levels[i];
                std::unique_ptr<Picture> p =
                    while_doing("making a drawable copy of the picture", path, [&] { return painter_.take_picture(s); });
                if (!p) break;
                e->levels.push_back(std::move(p));
                e->sides.push_back(std::max(s->w, s->h));
                e->bytes += static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4;
            }
            if (e->levels.empty()) {
                failed_[path] = "cannot make a picture of '" + path + "': " + SDL_GetError();
            } else {
                e->used = frame_;
                Entry* made = e.get();
                std::unique_ptr<Entry> dead;
                if (auto old = by_path_.find(path); old != by_path_.end()) dead = std::move(old->second);
                bytes_ += e->bytes;
                by_path_[path] = std::move(e);
                if (dead) {
                    // A full reload replaces a trimmed chain in place.
                    for (auto& [s, u] : uses_)
                        if (u.chain == dead.get()) u.chain = made;
                    bytes_ -= dead->bytes;
                }
                if (auto w = waiting_.find(path); w != waiting_.end()) {
                    for (const SpriteAsset* s : w->second) adopt(s, made, uses_[s].wanted);
                }
                any = true;
            }
        }
        waiting_.erase(path);
        pic.free();
        it = ready_.erase(it);
        if (only) break;
    }
    return any;
}

bool TextureCache::poll(double budget_ms) {
    for (auto& d : loader_->take_done()) ready_.push_back(std::move(d));
    if (ready_.empty()) {
        // Waits for an idle loader, so the heap is trimmed once after a burst of loading and not
        // between its pictures.
        if (trim_heap_ && loader_->idle()) {
            // Decoding and freeing leave big unused buffers in the heaps: give them back.
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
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
        // A copy, not a reference: upload_ready erases the element this string comes from while
        // still comparing against it.
        std::string path = ready_.front().first;
        any = upload_ready(&path) || any;
        // The clock is read after an upload, so even a budget of 0 lets one picture through and a
        // backlog keeps shrinking.
        if (budget_ms >= 0 && static_cast<double>(SDL_GetPerformanceCounter() - start) / per_ms > budget_ms) break;
    }
    return any;
}

std::optional<std::string> TextureCache::prepare(const std::vector<SpriteDraw>& sprites, bool wait) {
    std::vector<std::string> needed;
    for (const SpriteDraw& d : sprites) {
        if (!d.sprite) continue;
        auto u = uses_.find(d.sprite);
        if (!d.sprite->levels.empty()) {
            bool drawable = u != uses_.end() && !u->second.copies.empty();
            auto p = want_copy(d.sprite, level_for(*d.sprite, d.px, largest_side_));
            if (p && (wait || !drawable)) needed.push_back(*p);
        } else if (u == uses_.end() || !u->second.chain) {
            request({d.sprite});
            const std::string& p = path_of(d.sprite);
            if (wait && !by_path_.count(p) && !failed_.count(p)) needed.push_back(p);
        }
    }
    // A copy decoded already but not yet made drawable (the last poll ran out of time)
    // is not asked for again: the loader would take it for a whole picture and its
    // chain would replace the copy the sprite holds.
    std::vector<std::string> undecoded;
    for (const std::string& p : needed)
        if (std::none_of(ready_.begin(), ready_.end(), [&](const auto& r) { return r.first == p; })) undecoded.push_back(p);
    if (!undecoded.empty()) loader_->wait_for(undecoded);
    const Uint64 start = SDL_GetPerformanceCounter();
    const double per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    const std::size_t held = by_path_.size();
    // A waiting frame with a budget keeps to it, making at least one picture a call,
    // and comes back for the rest. Once all it waits for is decoded it decodes nothing
    // more (a poll would, where there are no decoder threads) until it has them all.
    const bool limited = wait && upload_budget_ms_ >= 0;
    if (!limited || !undecoded.empty() || needed.empty()) poll(wait ? 0.0 : 4.0);
    // What this frame needs goes first, the poll's budget or not.
    for (const std::string& p : needed) {
        if (limited && by_path_.size() > held &&
            static_cast<double>(SDL_GetPerformanceCounter() - start) / per_ms > upload_budget_ms_)
            break;
        upload_ready(&p);
    }
    missing_ = wait && std::any_of(needed.begin(), needed.end(),
                                   [&](const std::string& p) { return !by_path_.count(p) && !failed_.count(p); });
    for (const SpriteDraw& d : sprites) {
        if (!d.sprite) continue;
        const SpriteAsset* s = d.sprite;
        std::string p;
        if (s->levels.empty()) {
            p = path_of(s);
            Use& u = uses_[s];
            if (auto it = by_path_.find(p); !u.chain && it != by_path_.end()) u.chain = it->second.get();
        } else if (!failed_.empty()) {  // the path is only wanted to look a failure up
            p = copy_path(s, level_for(*s, d.px, largest_side_));
        }
        if (auto f = failed_.find(p); f != failed_.end() && !error_)
            error_ = f->second.find(" (sprite '") == std::string::npos ? f->second + " (sprite '" + s->id + "')" : f->second;
    }
    return error_;
}

const Picture* TextureCache::get(const SpriteAsset* sprite, float drawn_px) {
    if (!sprite) return nullptr;
    if (!sprite->levels.empty()) {
        std::size_t level = level_for(*sprite, drawn_px, largest_side_);
        // Runs before pick because it may adopt a copy loaded ahead, which can then be drawn in
        // this same call.
        want_copy(sprite, level);  // another copy when it grew or shrank
        Entry* e = pick(uses_[sprite], level);
        if (!e) return nullptr;
        e->used = frame_;
        return e->levels[0].get();
    }
    auto it = uses_.find(sprite);
    if (it == uses_.end() || !it->second.chain) return nullptr;
    Entry& e = *it->second.chain;
    e.used = frame_;
    // With a largest kept side of 1024, drawing at 2100 pixels exceeds 2048 and asks for the full
    // chain. This one is drawn enlarged until upload_ready replaces it, and reloading keeps later
    // frames from asking again.
    if (e.trimmed && !e.reloading && drawn_px > static_cast<float>(e.sides[0]) * kMostEnlarged) {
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
    // RGBA32 means the bytes lie in the order red, green, blue, alpha on any machine, which the
    // writes through p rely on.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<std::uint8_t*>(s->pixels);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Pixel centres are mapped to -1..1, so d is 1 at the rim, and (1 - d) * 32 is the
            // distance inside it in pixels. At x = 63, y = 32, d is about 0.984, giving an alpha
            // of about one half.
            float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp((1.0f - d) * n / 2.0f, 0.0f, 1.0f);  // one-pixel soft rim
            // Rows are stepped by pitch, as SDL may pad them beyond n * 4 bytes.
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
    // Sweeps only every kSwapAge frames, so an entry can outlive its limit by up to that long.
    // With a limit of 120, a copy last used at frame 100 survives the sweep at 210 (age 110) and
    // goes at 240 (age 140).
    if (frame_ % kSwapAge != 0) return;
    auto age = [&](const Entry* e) { return frame_ - e->used; };
    // Collected first, because drop erases from by_path_ and would upset the loop over it.
    std::vector<Entry*> old;
    for (auto& [path, e] : by_path_) {
        std::uint64_t limit = e->copy ? max_age : std::max(max_age, kChainAge);
        if (e->copy && e->owner) {
            // Drawn from another copy now (it grew or shrank): this one has served.
            for (const Entry* other : uses_[e->owner].copies)
                if (other != e.get() && age(other) < age(e.get())) limit = std::min(limit, kSwapAge);
        }
        if (age(e.get()) > limit) old.push_back(e.get());
    }
    for (Entry* e : old) drop(e);
}

}  // namespace sp::sdl
