#pragma once
// The command line of the shapeplay binary.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    bool headless = false;
    std::optional<std::string> script;  // "-" for standard input
    std::uint64_t seed = 0;
    bool seed_given = false;
    int width = 0, height = 0;  // --screen WxH (headless default 1920x1080)
    float fps = 60;
    std::optional<std::filesystem::path> assets;
    std::optional<std::filesystem::path> scene_dir;
    std::string scene = "InitialisingScene";
    bool test_ads = false;
    bool fullscreen = false;
    bool mute = false;
    bool no_hints = false;  // no hints for a child who stops playing
    bool trace = false;  // windowed runs: print the trace events on stdout
    std::optional<std::filesystem::path> screenshot;
    double screenshot_at = 0;
    bool help = false;
    bool version = false;
};

// Parses argv; returns an error text naming the bad argument.
std::optional<std::string> parse_command_line(const std::vector<std::string>& args, CommandLine& out);
const char* usage_text();
