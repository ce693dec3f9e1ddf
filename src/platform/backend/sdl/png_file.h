#pragma once
// Saving a surface as a PNG file, with every failure reported: the picture is made in
// memory first, then written and closed with each step checked, so a full disk or a
// vanished folder is an error, never a quiet success with a broken file left behind.
#include <filesystem>
#include <optional>
#include <string>

#include <SDL.h>

namespace sp::sdl {

std::optional<std::string> write_png(SDL_Surface* surface, const std::filesystem::path& file);

}  // namespace sp::sdl
