#pragma once
// Decodes picture files on worker threads: PNG reading, transparent-edge colouring
// and the chain of halved copies all happen off the main thread, so a scene's
// pictures load while the window opens and a newly shown sprite never stalls a frame.
// Every file is checked before it is decoded (picture_header.h), which bounds a
// decoder's time and memory; a worker that still does not come back is given up on.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>

namespace sp::sdl {

// Decoded picture levels in RGBA32: level 0 at the file's size, each next one half.
struct DecodedPicture {
    std::vector<SDL_Surface*> levels;
    std::string error;  // empty on success
    void free();
};
DecodedPicture decode_picture(const std::filesystem::path& file);
// Reads and decodes one PNG file as it is (no copies, no edge colouring), after the
// checks of picture_header.h; nullptr and *error when it cannot. The caller frees it.
SDL_Surface* load_png(const std::filesystem::path& file, std::string* error);
// The same from the file's bytes (fuzzing).
SDL_Surface* load_png_bytes(const std::string& bytes, const std::string& name, std::string* error);

using PictureDecoder = DecodedPicture (*)(const std::filesystem::path&);

class PictureLoader {
public:
    explicit PictureLoader(unsigned workers = 0);  // 0: a few, by core count
    // patience: how long wait_for() waits for a picture, and the destructor for the
    // decoders, before giving up on them (tests use a short one and a decoder of their own).
    PictureLoader(unsigned workers, PictureDecoder decode, double patience_seconds);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Queues a file unless it is queued, being decoded or done and not yet taken.
    void request(const std::string& path);
    // Blocks until every listed file is done (queueing those not requested yet, and
    // moving them to the front of the queue). A file still not decoded after the
    // patience is done with an error: a decoder that never ends stalls no frame.
    void wait_for(const std::vector<std::string>& paths);
    // Nothing queued or being decoded.
    bool idle();
    // Moves out the pictures finished so far; the caller frees them. This and
    // wait_for() throw std::bad_alloc when a worker ran out of memory.
    std::vector<std::pair<std::string, DecodedPicture>> take_done();

private:
    // Shared with the workers, so that one stuck in a decoder can be left behind at the
    // end without touching freed memory when it returns.
    struct State {
        std::mutex mutex;
        std::condition_variable wake, finished;
        std::deque<std::string> queue;
        std::set<std::string> known;      // queued, in work, or done and untaken
        std::set<std::string> abandoned;  // given up on while a worker still decodes it
        std::vector<std::pair<std::string, DecodedPicture>> done;
        PictureDecoder decode = nullptr;
        bool stop = false;
        bool out_of_memory = false;  // a worker ran out: the main thread throws bad_alloc
        int busy = 0;
    };
    static void work(std::shared_ptr<State> s);
    std::shared_ptr<State> s_;
    std::vector<std::thread> threads_;
    double patience_ = 20;
};

}  // namespace sp::sdl
