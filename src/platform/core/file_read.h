#pragma once
// Reading the game's own files (manifest, scenes, pictures, sounds) safely: only
// regular files, never more than a cap, with one clear reason when a file cannot be
// read. A named pipe or a device is refused before anything is read from it, so none
// can block or fill memory.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace sp {

// Why path cannot be read as a file ("is missing", "is a folder, not a file", "is a
// named pipe, not a file", "is a symbolic link loop", ...), or nothing when it is a
// regular file. Follows symbolic links.
std::optional<std::string> file_problem(const std::filesystem::path& path);

// Reads the whole of a regular file of at most max_bytes into out. On failure returns
// "<path> <why>" (the reasons above, or that it is larger than max_bytes).
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes, std::string& out);

// The same for a file that must lie inside the folder real_root (a canonical path):
// where the opened file really is, is checked on the file as opened, so a file swapped
// for a link out of the folder at any time is refused ("<path> leads out of the asset
// folder (to /etc/passwd)"). An empty real_root checks nothing.
std::optional<std::string> read_file_inside(const std::filesystem::path& path, const std::filesystem::path& real_root,
                                            std::size_t max_bytes, std::string& out);

// The folder as read_file_inside wants it (canonical), or empty when it cannot be found.
std::filesystem::path real_folder(const std::filesystem::path& folder);

// Reads the first n bytes (or all, when shorter) of a regular file into out.
std::optional<std::string> read_file_start(const std::filesystem::path& path, std::size_t n, std::string& out);

// "12 MB", "3 KB", "200 bytes": sizes for messages.
std::string byte_count(std::size_t n);

}  // namespace sp
