/*
 * Renders strings with one font into pictures and keeps them by size, wrap width, outline and
 * text. A lookup either stamps a stored entry with the current frame or renders it, fill first and
 * outline second, and the frame counter later drops entries unused for too long. If the library or
 * font cannot be opened, a line goes to stderr and lookups return nullptr, so the program goes on
 * without text.
 */
#include "platform/backend/sdl/text_cache.h"

#include <cstdio>

namespace sp::sdl {

std::filesystem::path font_file(const std::filesystem::path& asset_root) {
    return asset_root / "fonts" / "ComicNeue-Bold.otf";
}

TextCache::TextCache(Painter& painter, const std::filesystem::path& asset_root) : painter_(painter) {
    ttf_ = TTF_Init() == 0;
    if (!ttf_) {
        std::fprintf(stderr, "shapeplay: text is not drawn: %s\n", TTF_GetError());
        return;
    }
    // The font travels with the pictures, so every machine and the browser draw the
    // same letters.
    font_path_ = font_file(asset_root).string();
    fill_font_ = TTF_OpenFont(font_path_.c_str(), 48);
    // Outline width is a setting of the font handle, so a second handle keeps it away from the
    // fill. If only this one fails to open, text is drawn without outlines.
    if (fill_font_) outline_font_ = TTF_OpenFont(font_path_.c_str(), 48);
    if (!fill_font_) {
        std::fprintf(stderr, "shapeplay: text is not drawn: cannot open the font %s: %s\n", font_path_.c_str(),
                     TTF_GetError());
        return;
    }
    for (TTF_Font* f : {fill_font_, outline_font_}) {
        if (!f) continue;
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
    }
}

TextCache::~TextCache() {
    cache_.clear();  // before the fonts' library goes
    if (fill_font_) TTF_CloseFont(fill_font_);
    if (outline_font_) TTF_CloseFont(outline_font_);
    if (ttf_) TTF_Quit();
}

std::unique_ptr<Picture> TextCache::render(TTF_Font* font, const std::string& text, int px, int wrap_px, int* w, int* h) {
    // The handle is shared by all sizes, so the size is set before each rendering.
    if (TTF_SetFontSize(font, px) != 0) return nullptr;
    // Colour is not part of the cache key, so the letters are rendered in plain white.
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(wrap_px));
    if (!s) return nullptr;
    std::unique_ptr<Picture> p = painter_.make_picture(s);
    *w = s->w;
    *h = s->h;
    SDL_FreeSurface(s);
    return p;
}

const TextCache::Rendered* TextCache::get(const std::string& text, int px, int wrap_px, int outline_px) {
    if (!fill_font_ || text.empty() || px < 1) return nullptr;
    // The text comes last: the numbers before it hold no colon, so colons inside the text cannot
    // make two keys alike.
    std::string key = std::to_string(px) + ':' + std::to_string(wrap_px) + ':' + std::to_string(outline_px) + ':' + text;
    if (auto it = cache_.find(key); it != cache_.end()) {
        it->second.used = frame_;
        return &it->second;
    }
    Rendered r;
    r.fill = render(fill_font_, text, px, wrap_px, &r.w, &r.h);
    // A failed fill is not stored, so the next call tries again.
    if (!r.fill) return nullptr;
    if (outline_px > 0 && outline_font_) {
        TTF_SetFontOutline(outline_font_, outline_px);
        // The wrap width grows by the border on both sides: 200 with an outline of 3 becomes 206.
        // Zero must stay zero, because it means breaking at newlines only.
        r.outline = render(outline_font_, text, px, wrap_px > 0 ? wrap_px + 2 * outline_px : 0, &r.ow, &r.oh);
    }
    r.used = frame_;
    return &cache_.emplace(std::move(key), std::move(r)).first->second;
}

// Call once per frame. The sweep runs on every 120th: with max_age 300, an entry last used at
// frame 100 survives frame 360 (age 260) and goes at 480 (age 380). Pointers from get() to dropped
// entries end there, so do not hold them across frames.
void TextCache::next_frame(std::uint64_t max_age) {
    ++frame_;
    if (frame_ % 120 != 0) return;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (frame_ - it->second.used > max_age) {
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sp::sdl
