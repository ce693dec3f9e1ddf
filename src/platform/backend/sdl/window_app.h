#pragma once
// The game in a real window (SDL2): drawing, mouse and touch, sound, store links.
// No SDL types here, so app/main.cpp can call it without SDL headers.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sp {

struct WindowOptions {
    std::filesystem::path asset_root;        // holds manifest.json and scenes/
    std::optional<std::filesystem::path> scene_dir;  // default <asset_root>/scenes
    std::string start_scene = "InitialisingScene";
    std::string boot_scene;                  // another start scene is reached through it
    bool fullscreen = false;                 // desktop fullscreen (F11 toggles)
    bool mute = false;                       // start muted (M toggles)
    bool test_ads = false;                   // install the test advertising service
    std::uint64_t seed = 1;
    std::optional<std::filesystem::path> screenshot;  // write this PNG and quit...
    double screenshot_at = 0;                // ...after this many seconds of game time
    int width = 0, height = 0;               // window size; 0: fit the desktop
    bool trace = false;                      // print the runner's trace events on stdout
    // The screen shapes the scenes are framed for (width / height; 0: any). A window
    // of another shape shows the game at the nearest allowed shape, with bars.
    float min_aspect = 0, max_aspect = 0;
};

// Opens the window and runs the game until it is closed or quits. Returns the process
// exit status: 0, or 1 after one message on standard error (no display, bad assets).
// In a web page it returns only when the start fails; the page's frames go on.
// SHAPEPLAY_TIMING=1 logs the time of the first painted frame and frame timings.
int run_window(const WindowOptions& options);

}  // namespace sp
