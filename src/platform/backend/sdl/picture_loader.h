#pragma once
// Decodes picture files on worker threads: PNG reading, transparent-edge colouring
// and the chain of halved copies all happen off the main thread, so a scene's
// pictures load while the window opens and a newly shown sprite never stalls a frame.
// Where there are no threads (the browser build), the same work happens on the
// caller's thread, a few milliseconds of it per take_done().
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>

namespace sp::sdl {

// Decoded picture levels in RGBA32: level 0 at the file's size, each next one half.
// A prepared file (one copy of a chain the asset build made, edges bled already) is
// one level, in the file's own format.
struct DecodedPicture {
    std::vector<SDL_Surface*> levels;
    std::string error;  // empty on success
    bool prepared = false;
    void free();
};
DecodedPicture decode_picture(const std::filesystem::path& file, bool prepared = false);

class PictureLoader {
public:
    // workers: decoder threads; 0 decodes on the caller's thread.
    explicit PictureLoader(unsigned workers = default_workers());
    // A few, by core count; 0 where threads cannot be started.
    static unsigned default_workers();
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Queues a file unless it is queued, being decoded or done and not yet taken.
    void request(const std::string& path, bool prepared = false);
    // Blocks until every listed file is done (queueing those not requested yet, and
    // moving them to the front of the queue).
    void wait_for(const std::vector<std::string>& paths);
    // Nothing queued or being decoded.
    bool idle();
    // Moves out the pictures finished so far; the caller frees them. Without worker
    // threads this first decodes queued files for about budget_ms (at least one).
    std::vector<std::pair<std::string, DecodedPicture>> take_done(double budget_ms = 6.0);

private:
    void work();
    void decode_inline(std::string path);  // by value: it may name a queue entry
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<std::string> queue_;
    std::set<std::string> prepared_;  // queued paths that are prepared copies
    std::set<std::string> known_;  // queued, in work, or done and untaken
    std::vector<std::pair<std::string, DecodedPicture>> done_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    int busy_ = 0;
};

}  // namespace sp::sdl
