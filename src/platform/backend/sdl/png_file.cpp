#include "platform/backend/sdl/png_file.h"

#if !defined(__EMSCRIPTEN__)
#include <SDL_image.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#endif

namespace sp::sdl {

#if defined(__EMSCRIPTEN__)
// A page has nowhere to keep a picture, and the encoder would be weight it never uses.
std::optional<std::string> write_png(SDL_Surface*, const std::filesystem::path& file) {
    return "cannot save '" + file.string() + "': the browser version saves no pictures";
}
#else
namespace {

// An SDL_RWops writing into a string: data1 is the string, data2 the write position.
std::string& text_of(SDL_RWops* c) { return *static_cast<std::string*>(c->hidden.unknown.data1); }
std::size_t position_of(SDL_RWops* c) { return reinterpret_cast<std::uintptr_t>(c->hidden.unknown.data2); }
void set_position(SDL_RWops* c, std::size_t at) { c->hidden.unknown.data2 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)); }

Sint64 size_of(SDL_RWops* c) { return static_cast<Sint64>(text_of(c).size()); }

Sint64 seek(SDL_RWops* c, Sint64 offset, int whence) {
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(position_of(c)) : size_of(c);
    if (base + offset < 0) return SDL_SetError("seek before the start");
    set_position(c, static_cast<std::size_t>(base + offset));
    return base + offset;
}

size_t read_nothing(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t write(SDL_RWops* c, const void* p, size_t size, size_t n) {
    std::string& s = text_of(c);
    const std::size_t at = position_of(c), bytes = size * n;
    if (s.size() < at + bytes) s.resize(at + bytes);
    std::memcpy(s.data() + at, p, bytes);
    set_position(c, at + bytes);
    return n;
}

int close(SDL_RWops* c) {
    SDL_FreeRW(c);
    return 0;
}

SDL_RWops* string_writer(std::string& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &out;
    set_position(rw, 0);
    rw->size = size_of;
    rw->seek = seek;
    rw->read = read_nothing;
    rw->write = write;
    rw->close = close;
    return rw;
}

}  // namespace

std::optional<std::string> write_png(SDL_Surface* surface, const std::filesystem::path& file) {
    std::string png;
    SDL_RWops* rw = string_writer(png);
    if (!rw || IMG_SavePNG_RW(surface, rw, 1) != 0) return "cannot make the picture for '" + file.string() + "': " + IMG_GetError();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return "cannot write '" + file.string() + "': " + std::strerror(errno);
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    int err = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) ok = false, err = errno;
    if (std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (ok) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);  // half a picture is none
    return "cannot write '" + file.string() + "': " + std::strerror(err);
}
#endif

}  // namespace sp::sdl
