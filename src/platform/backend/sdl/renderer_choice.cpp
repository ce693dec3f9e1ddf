#include "platform/backend/sdl/renderer_choice.h"

#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include "platform/backend/sdl/renderer_painter.h"
#include "platform/backend/sdl/raster_painter.h"

namespace sp::sdl {
namespace {

const char* user_choice() {
    const char* v = std::getenv("SDL_RENDER_DRIVER");
    return v && *v ? v : nullptr;
}
bool user_chose() { return user_choice() != nullptr; }

// Linux desktops show a GPU as a node under /dev/dri; without one Mesa can only
// rasterise in software. Elsewhere the answer comes from the GL renderer string.
bool no_gpu_device() {
#if defined(__linux__) && !defined(__ANDROID__)
    std::error_code ec;
    return !std::filesystem::exists("/dev/dri", ec) || std::filesystem::is_empty("/dev/dri", ec);
#else
    return false;
#endif
}

#if defined(__EMSCRIPTEN__)
// The name of what draws the browser's WebGL: the page's, asked in its worker, else
// asked of a throwaway canvas (the game's own, once it has had WebGL, could never draw
// in 2D) and remembered for later visits; empty when there is no WebGL.
EM_JS(void, webgl_renderer_js, (char* out, int size), {
  var name = Module['webglRenderer'] || '', key = 'shapeplay-webgl ' + navigator.userAgent;  // a new browser asks again
  try { name = name || localStorage.getItem(key) || ''; } catch (e) {}
  if (!name) {
    var gl = document.createElement('canvas').getContext('webgl');
    if (gl) {
      var info = gl.getExtension('WEBGL_debug_renderer_info');
      name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '?');
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();  // its memory goes now, not at the next collection
      try { localStorage.setItem(key, name); } catch (e) {}
    }
  }
  stringToUTF8(name, out, size);
});

std::string webgl_renderer() {
    static const std::string asked = [] {
        char name[256] = {};
        webgl_renderer_js(name, sizeof name);
        return std::string(name);
    }();
    return asked;
}
#endif

// Adds why a way of drawing failed to the list, for the one message when none works.
void failed(std::string& failures, const char* way) {
    const char* why = SDL_GetError();
    failures += std::string(failures.empty() ? "" : "; ") + way + ": " + (why && *why ? why : "failed");
}

std::unique_ptr<Painter> software(SDL_Window* window, std::string& failures) {
    // The window's pixels in memory, not behind an OpenGL texture (an
    // SDL_FRAMEBUFFER_ACCELERATION setting of the user's still wins).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    auto painter = std::make_unique<RasterPainter>(window);
    if (!painter->ok()) {
        failed(failures, "its surface");
        return nullptr;
    }
    return painter;
}

// Owns the renderer it draws with.
class WindowRendererPainter : public RendererPainter {
public:
    explicit WindowRendererPainter(SDL_Renderer* r) : RendererPainter(r) {}
    ~WindowRendererPainter() override {
        release_frame();
        SDL_DestroyRenderer(sdl());
    }
};

std::string gl_renderer_of(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* s = get ? get(GL_RENDERER) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace

bool is_software_gl(const std::string& gl) {
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "SwiftShader", "Basic Render Driver"})
        if (gl.find(name) != std::string::npos) return true;
    return false;
}

bool page_draws_in_software() {
#if defined(__EMSCRIPTEN__)
    if (const char* chosen = user_choice()) return std::strcmp(chosen, "software") == 0;
    const std::string gl = webgl_renderer();
    return gl.empty() || is_software_gl(gl);
#else
    return false;
#endif
}

std::unique_ptr<Painter> create_raster_painter(SDL_Window* window) {
    std::string failures;
    return software(window, failures);
}

std::unique_ptr<Painter> create_window_painter(SDL_Window* window, std::string* why) {
    auto say = [why](const char* s) {
        if (why) *why = s;
    };
    std::string failures;
    const char* chosen = user_choice();
    if (chosen && std::strcmp(chosen, "software") == 0) {
        if (auto c = software(window, failures)) {
            say("SDL_RENDER_DRIVER");
            return c;
        }
    }
#if defined(__EMSCRIPTEN__)
    // A browser whose WebGL is drawn in software (SwiftShader, llvmpipe) spends most of a
    // core compositing every WebGL frame it presents; the rasteriser puts only the
    // changed pixels on a 2D canvas. A real GPU keeps WebGL.
    if (!chosen && is_software_gl(webgl_renderer())) {
        if (auto c = software(window, failures)) {
            say("WebGL draws in software");
            return c;
        }
    }
#endif
    if (!chosen && no_gpu_device()) {
        if (auto c = software(window, failures)) {
            say("no GPU device");
            return c;
        }
    }
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (r && !user_chose() && is_software_gl(gl_renderer_of(r))) {
        SDL_DestroyRenderer(r);
        if (auto c = software(window, failures)) {
            say("OpenGL draws in software");
            return c;
        }
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (r) {
        say(user_chose() ? "SDL_RENDER_DRIVER" : "GPU");
        return std::make_unique<WindowRendererPainter>(r);
    }
    failed(failures, "an accelerated renderer");
    say("no accelerated renderer");
    if (auto c = software(window, failures)) return c;
    if ((r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE))) return std::make_unique<WindowRendererPainter>(r);
    failed(failures, "a software renderer");
    if (why) *why = failures;
    return nullptr;
}

}  // namespace sp::sdl
