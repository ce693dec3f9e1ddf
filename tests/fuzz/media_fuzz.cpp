// Fuzzes the picture and sound loading path: the checks, then SDL_image or SDL_mixer,
// exactly as the game loads a file's bytes. A PNG signature goes the picture way,
// anything else the sound way. Whatever the bytes: a refusal with a reason, or a
// picture of the size its header gave, within the caps; never a hang or a crash.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/backend/sdl/picture_loader.h"
#include "platform/backend/sdl/sdl_audio.h"
#include "platform/core/picture_header.h"

namespace {

sp::sdl::SdlAudio* audio() {
    static std::unique_ptr<sp::sdl::SdlAudio> a = [] {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string warning;
        auto made = sp::sdl::SdlAudio::open({}, &warning);
        if (!made) std::abort();
        return made;
    }();
    return a.get();
}

}  // namespace

int fuzz_media(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (bytes.rfind("\x89PNG", 0) == 0) {
        sp::PictureSize header;
        const bool passes = !sp::check_png(bytes, header);
        SDL_Surface* s = sp::sdl::load_png_bytes(bytes, "fuzz.png", &error);
        if (!s) {
            if (error.find("fuzz.png") == std::string::npos) std::abort();
            return 0;
        }
        if (!passes || s->w != header.width || s->h != header.height) std::abort();
        SDL_FreeSurface(s);
        return 0;
    }
    audio();
    Mix_Chunk* c = sp::sdl::load_sound_bytes(bytes, "fuzz.wav", -1, &error);
    if (!c) {
        if (error.find("fuzz.wav") == std::string::npos) std::abort();
        return 0;
    }
    Mix_FreeChunk(c);
    return 0;
}

#ifdef SHAPEPLAY_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzz_media(data, size); }
#endif
