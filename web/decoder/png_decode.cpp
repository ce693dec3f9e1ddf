#include "png_decode.h"

#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/core/picture_header.h"

// The options of SDL_image's stb reader (IMG_stb.c), so the two decode alike.
#define STB_IMAGE_STATIC
#define STBI_NO_THREAD_LOCALS
#define STBI_FAILURE_USERMSG
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_NO_GIF
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace sp::decoder {

Pixels decode_png(const unsigned char* bytes, std::size_t length, std::string* error) {
    Pixels out;
    if (length > static_cast<std::size_t>(INT_MAX)) {
        *error = "too large";
        return out;
    }
    // The page checked the chunks; the inflation is counted here, off its main thread,
    // so that no decompression bomb reaches stb_image.
    PictureSize size;
    if (auto why = check_png(std::string_view(reinterpret_cast<const char*>(bytes), length), size)) {
        *error = *why;
        return out;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(bytes, static_cast<int>(length), &w, &h, &n, 4);
    if (!px) {
        const char* why = stbi_failure_reason();
        *error = why ? why : "cannot decode";
        return out;
    }
    out.width = w;
    out.height = h;
    out.channels = 4;
    out.data = px;
    return out;
}

void free_pixels(Pixels& p) {
    std::free(p.data);  // stbi_image_free is free() with these options
    p.data = nullptr;
}

}  // namespace sp::decoder
