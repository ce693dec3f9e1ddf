#include "platform/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sp {

namespace {

std::optional<std::string> kind_problem(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is not a regular file";
}

std::string errno_problem(int err, const std::filesystem::path& path) {
    switch (err) {
        case ENOENT: {
            struct stat link {};
            if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "is a symbolic link to nothing";
            return "is missing";
        }
        case ENOTDIR: return "is missing (a folder on its way is a file)";
        case ELOOP: return "is a symbolic link loop";
        case EACCES: return "cannot be read (permission denied)";
        case ENAMETOOLONG: return "has too long a name";
        default: return std::string("cannot be read (") + std::strerror(err) + ")";
    }
}

}  // namespace

std::string byte_count(std::size_t n) {
    if (n >= 10u << 20) return std::to_string(n >> 20) + " MB";
    if (n >= 10u << 10) return std::to_string(n >> 10) + " KB";
    return std::to_string(n) + " bytes";
}

std::optional<std::string> file_problem(const std::filesystem::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno_problem(errno, path);
    return kind_problem(st.st_mode);
}

namespace {

// An open regular file; closes itself.
struct OpenFile {
    int fd = -1;
    std::size_t size = 0;
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

std::optional<std::string> open_regular(const std::filesystem::path& path, OpenFile& f) {
    // Non-blocking, so that opening a named pipe cannot wait for a writer; what it is
    // is checked on the open file, so nothing can be swapped in between.
    f.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (f.fd < 0) return errno_problem(errno, path);
    struct stat st {};
    if (fstat(f.fd, &st) != 0) return errno_problem(errno, path);
    if (auto k = kind_problem(st.st_mode)) return k;
    f.size = static_cast<std::size_t>(st.st_size);
    return std::nullopt;
}

// Reads into out[got..] until out is full or the file ends; the bytes read in total.
std::optional<std::string> read_into(const OpenFile& f, const std::filesystem::path& path, std::string& out,
                                     std::size_t& got) {
    while (got < out.size()) {
        ssize_t n = ::read(f.fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno_problem(errno, path);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> read_file_start(const std::filesystem::path& path, std::size_t n, std::string& out) {
    out.clear();
    OpenFile f;
    if (auto why = open_regular(path, f)) return path.string() + " " + *why;
    out.resize(n);
    std::size_t got = 0;
    if (auto why = read_into(f, path, out, got)) return path.string() + " " + *why;
    out.resize(got);
    return std::nullopt;
}

namespace {

// Where the open file really lies: asked of the open file where the system can tell
// (Linux), else of its path.
std::filesystem::path real_path_of(const OpenFile& f, const std::filesystem::path& path) {
    std::error_code ec;
#if defined(__linux__)
    auto opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(f.fd), ec);
    if (!ec) return opened;
#else
    (void)f;
#endif
    auto real = std::filesystem::canonical(path, ec);
    return ec ? std::filesystem::path() : real;
}

bool lies_inside(const std::filesystem::path& real, const std::filesystem::path& real_root) {
    return std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end()).first == real_root.end();
}

std::optional<std::string> read_open(const std::filesystem::path& path, const std::filesystem::path& real_root,
                                     std::size_t max_bytes, std::string& out) {
    out.clear();
    auto fail = [&](const std::string& why) { return std::optional<std::string>(path.string() + " " + why); };
    OpenFile f;
    if (auto why = open_regular(path, f)) return fail(*why);
    if (!real_root.empty()) {
        const std::filesystem::path real = real_path_of(f, path);
        if (real.empty() || !lies_inside(real, real_root))
            return fail("leads out of the asset folder (to " + (real.empty() ? std::string("somewhere unknown") : real.string()) + ")");
    }
    const std::size_t size = f.size;
    const std::string limit = "; the limit is " + byte_count(max_bytes);
    if (size > max_bytes) return fail("is " + byte_count(size) + limit);
    // One byte more than it claims: a file that grows while it is read shows it.
    out.resize(size + 1);
    std::size_t got = 0;
    for (;;) {
        if (auto why = read_into(f, path, out, got)) return fail(*why);
        if (got < out.size() || out.size() > max_bytes) break;
        out.resize(std::min(max_bytes + 1, out.size() * 2));
    }
    if (got > max_bytes) return fail("grew past " + byte_count(max_bytes) + ", the limit, while it was read");
    out.resize(got);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes, std::string& out) {
    return read_open(path, {}, max_bytes, out);
}

std::optional<std::string> read_file_inside(const std::filesystem::path& path, const std::filesystem::path& real_root,
                                            std::size_t max_bytes, std::string& out) {
    return read_open(path, real_root, max_bytes, out);
}

std::filesystem::path real_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    auto real = std::filesystem::canonical(folder, ec);
    return ec ? std::filesystem::path() : real;
}

}  // namespace sp
