#pragma once
// Texts as pictures (SDL2_ttf, Comic Neue Bold from the asset folder). Glyphs are
// rendered white and tinted when drawn, so a colour change costs nothing; a picture
// is rendered again only when its text, size, wrap width or outline changes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/backend/sdl/painter.h"

namespace sp::sdl {

// Where the game's font lies under an asset folder.
std::filesystem::path font_file(const std::filesystem::path& asset_root);

// Why the game's font cannot draw its letters (missing, not a font, cut short, not a
// regular file, outside the asset folder...), or nothing: it is opened, then a few
// letters are drawn with it, two steps so that a web page's start takes each in a task
// of its own.
class FontCheck {
public:
    explicit FontCheck(std::filesystem::path asset_root) : root_(std::move(asset_root)) {}
    ~FontCheck();
    FontCheck(const FontCheck&) = delete;
    FontCheck& operator=(const FontCheck&) = delete;
    std::optional<std::string> open();
    // After open(), which must have succeeded; closes the font.
    std::optional<std::string> draw();

private:
    void close();
    std::filesystem::path root_;
    std::string bytes_;  // the font reads from these while open
    TTF_Font* font_ = nullptr;
    bool ttf_ = false;
};

class TextCache {
public:
    TextCache(Painter& painter, const std::filesystem::path& asset_root);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    struct Rendered {
        std::unique_ptr<Picture> fill;
        std::unique_ptr<Picture> outline;  // nullptr without an outline
        int w = 0, h = 0;                  // fill picture size
        int ow = 0, oh = 0;                // outline picture size
        std::uint64_t used = 0;
    };
    // Reads and opens the font, once; the first get() does it otherwise. A page's
    // start calls it in a step of its own (some milliseconds).
    void open();
    // nullptr when the text is empty, or cannot be drawn: failure() says why.
    const Rendered* get(const std::string& text, int px, int wrap_px, int outline_px);
    bool has_font() const { return fill_font_ != nullptr; }  // after open()
    const std::string& font_path() const { return font_path_; }
    // Why a text asked for could not be drawn (the font could not be opened, or drew
    // nothing): a picture without its words is wrong, never a quiet success. Known
    // after open().
    const std::optional<std::string>& failure() const { return failure_; }
    // Frees texts not drawn during the last max_age calls.
    void next_frame(std::uint64_t max_age = 300);

private:
    std::unique_ptr<Picture> render(TTF_Font* font, const std::string& text, int px, int wrap_px, int* w, int* h);
    Painter& painter_;
    std::filesystem::path root_;
    TTF_Font* fill_font_ = nullptr;
    TTF_Font* outline_font_ = nullptr;
    std::string font_path_;
    std::string font_bytes_;  // the font reads its tables from here as it draws
    std::optional<std::string> failure_;
    std::unordered_map<std::string, Rendered> cache_;
    std::uint64_t frame_ = 0;
    bool ttf_ = false;
    bool opened_ = false;  // open() has run
};

// The font files tried in order.
const char* const* font_candidates();

}  // namespace sp::sdl
