#pragma once
// Draws the engine's current state into a PNG in memory: needs no display and no video
// driver. No SDL types here.
#include <filesystem>
#include <optional>
#include <string>

namespace sp {

class Engine;

// Who draws the picture: the game's own software rasteriser (what a window without a
// GPU shows), or SDL's software renderer (what the SDL renderer path draws).
enum class ScreenshotDrawing { Raster, SdlRenderer };

// Lays the frame out for width x height pixels (the sp::screen size is restored
// afterwards) and writes it to png. Returns an error text on failure (a picture
// that cannot be read, a file that cannot be written).
std::optional<std::string> render_screenshot(Engine& engine, const std::filesystem::path& png, int width, int height,
                                             ScreenshotDrawing drawing = ScreenshotDrawing::Raster);

}  // namespace sp
