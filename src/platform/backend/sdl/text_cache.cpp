#include "platform/backend/sdl/text_cache.h"

#include "platform/core/file_read.h"

namespace sp::sdl {
namespace {

// Far above a font's size (Comic Neue Bold: 30 KB), far below what would strain memory.
constexpr std::size_t kMaxFontBytes = 16u << 20;

// Opens the font from its bytes, which must outlive it.
TTF_Font* open_font(const std::string& bytes, int px) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
}

// Reads the font through the checked file read (a named pipe or a device is refused
// unread) and opens it; "" and fonts on success. It may lie outside the asset folder:
// an installed game links the system's copy (fonts-comic-neue).
std::string open_fonts(const std::filesystem::path& asset_root, std::string& bytes, TTF_Font** fill, TTF_Font** outline) {
    const std::filesystem::path file = font_file(asset_root);
    if (auto err = read_file(file, kMaxFontBytes, bytes)) return "the font " + *err;
    if (bytes.empty()) return "the font " + file.string() + " is empty";
    *fill = open_font(bytes, 48);
    if (*fill && outline) *outline = open_font(bytes, 48);
    if (!*fill || (outline && !*outline)) return "the font " + file.string() + " cannot be opened: " + TTF_GetError();
    return {};
}

// A font cut short or damaged may open and still draw nothing.
std::string draws_letters(TTF_Font* font, const std::filesystem::path& asset_root) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, "Aa?", SDL_Color{255, 255, 255, 255});
    if (!s) return "the font " + font_file(asset_root).string() + " cannot draw letters: " + TTF_GetError();
    SDL_FreeSurface(s);
    return {};
}

std::string load_font(const std::filesystem::path& asset_root, std::string& bytes, TTF_Font** fill, TTF_Font** outline) {
    std::string why = open_fonts(asset_root, bytes, fill, outline);
    return why.empty() ? draws_letters(*fill, asset_root) : why;
}

}  // namespace

std::filesystem::path font_file(const std::filesystem::path& asset_root) {
    return asset_root / "fonts" / "ComicNeue-Bold.otf";
}

std::optional<std::string> FontCheck::open() {
    if (TTF_Init() != 0) return std::string("cannot start the font library: ") + TTF_GetError();
    ttf_ = true;
    std::string why = open_fonts(root_, bytes_, &font_, nullptr);
    if (why.empty()) return std::nullopt;
    close();
    return why;
}

std::optional<std::string> FontCheck::draw() {
    std::string why = font_ ? draws_letters(font_, root_) : "the font is not open";
    close();
    if (why.empty()) return std::nullopt;
    return why;
}

void FontCheck::close() {
    if (font_) TTF_CloseFont(font_), font_ = nullptr;
    if (ttf_) TTF_Quit(), ttf_ = false;
}

FontCheck::~FontCheck() { close(); }

TextCache::TextCache(Painter& painter, const std::filesystem::path& asset_root)
    : painter_(painter), root_(asset_root), font_path_(font_file(asset_root).string()) {}

void TextCache::open() {
    if (opened_) return;
    opened_ = true;
    ttf_ = TTF_Init() == 0;
    if (!ttf_) {
        failure_ = std::string("cannot start the font library: ") + TTF_GetError();
        return;
    }
    // The font travels with the pictures, so every machine and the browser draw the
    // same letters.
    std::string why = load_font(root_, font_bytes_, &fill_font_, &outline_font_);
    if (!why.empty()) {
        failure_ = why;
        for (TTF_Font** f : {&fill_font_, &outline_font_})
            if (*f) TTF_CloseFont(*f), *f = nullptr;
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
    if (text.empty() || px < 1) return nullptr;
    open();
    if (!fill_font_) return nullptr;  // failure() says why
    std::string key = std::to_string(px) + ':' + std::to_string(wrap_px) + ':' + std::to_string(outline_px) + ':' + text;
    if (auto it = cache_.find(key); it != cache_.end()) {
        it->second.used = frame_;
        return &it->second;
    }
    Rendered r;
    r.fill = render(fill_font_, text, px, wrap_px, &r.w, &r.h);
    if (!r.fill) {
        if (!failure_) failure_ = "cannot draw the text \"" + text + "\" with the font " + font_path_ + ": " + TTF_GetError();
        return nullptr;
    }
    if (outline_px > 0 && outline_font_) {
        TTF_SetFontOutline(outline_font_, outline_px);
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
