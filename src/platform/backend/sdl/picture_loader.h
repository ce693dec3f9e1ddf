#pragma once
// Decodes picture files on worker threads: PNG reading, transparent-edge colouring
// and the chain of halved copies all happen off the main thread, so a scene's
// pictures load while the window opens and a newly shown sprite never stalls a frame.
// Every file is checked before it is decoded (picture_header.h), which bounds a
// decoder's time and memory; a worker that still does not come back is given up on.
// Where there are no threads (the browser build), prepared copies go to a decoder
// outside (the page's worker) and come back in a later take_done(); without one, the
// same work happens on the caller's thread, a few milliseconds of it per take_done().
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>

namespace sp::sdl {

// Decoded picture levels in RGBA32: level 0 at the file's size, each next one half.
// A prepared file (one copy of a chain the asset build made, edges bled already) is
// read as it is: one level, in the file's own format.
struct DecodedPicture {
    std::vector<SDL_Surface*> levels;
    std::string error;  // empty on success
    bool prepared = false;
    void free();
};
// real_folder (canonical; empty: anywhere): the folder the file must really lie in when
// it is opened (read_file_inside).
DecodedPicture decode_picture(const std::filesystem::path& file, bool prepared = false,
                              const std::filesystem::path& real_folder = {});
// Reads and decodes one PNG file as it is (no copies, no edge colouring), after the
// checks of picture_header.h; nullptr and *error when it cannot. The caller frees it.
SDL_Surface* load_png(const std::filesystem::path& file, std::string* error, const std::filesystem::path& real_folder = {});
// The same from the file's bytes (fuzzing).
SDL_Surface* load_png_bytes(const std::string& bytes, const std::string& name, std::string* error);

// An RGBA surface for pixels decoded elsewhere; its pixels are not cleared.
SDL_Surface* decoded_surface(int w, int h);
// Reads a PNG file whole and checks its chunks (picture_header.h: check_png_chunks; the
// decoder it goes to checks the inflation) without decoding it: the error names the file.
std::optional<std::string> read_checked_png(const std::filesystem::path& file, std::string& bytes,
                                            const std::filesystem::path& real_folder = {});

using PictureDecoder = std::function<DecodedPicture(const std::filesystem::path&, bool prepared)>;

// A decoder elsewhere (the page's worker) for prepared copies: checked file bytes go
// out, and the picture (one level, the pixels decode_picture gives, in RGBA) comes
// back later, on the caller's thread.
class RemoteDecoder {
public:
    struct Reply {
        int id = 0;
        DecodedPicture picture;  // on failure, error says why (without the file's name)
    };
    virtual ~RemoteDecoder() = default;
    // False once it cannot decode (it did not start, or it stopped): the loader then
    // decodes on its own, what was sent included.
    virtual bool working() = 0;
    virtual void send(int id, const std::string& bytes) = 0;
    virtual std::optional<Reply> receive() = 0;
};
// The page's picture worker, where the page started one; nullptr elsewhere.
std::unique_ptr<RemoteDecoder> page_decoder();

class PictureLoader {
public:
    // workers: decoder threads; 0 decodes on the caller's thread.
    explicit PictureLoader(unsigned workers = default_workers());
    // Pictures that must lie inside the asset folder, checked as each is opened.
    explicit PictureLoader(const std::filesystem::path& asset_folder, unsigned workers = default_workers());
    // patience: how long wait_for() waits for a picture, and the destructor for the
    // decoders, before giving up on them (tests use a short one and a decoder of their own).
    PictureLoader(unsigned workers, PictureDecoder decode, double patience_seconds);
    // Prepared copies go to remote; the rest decodes on the caller's thread. patience:
    // how long a copy may be away before the remote decoder is given up on.
    PictureLoader(std::unique_ptr<RemoteDecoder> remote, double patience_seconds);
    // A few, by core count; 0 where threads cannot be started.
    static unsigned default_workers();
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Queues a file unless it is queued, being decoded or done and not yet taken.
    // prepared: it is a copy the asset build prepared (decode_picture's flag).
    void request(const std::string& path, bool prepared = false);
    // Blocks until every listed file is done (queueing those not requested yet, and
    // moving them to the front of the queue). A file still not decoded after the
    // patience is done with an error: a decoder that never ends stalls no frame.
    // With a remote decoder (can_wait() false) prepared copies are only put first:
    // they come out of a later take_done().
    void wait_for(const std::vector<std::string>& paths);
    bool can_wait() const { return !remote_; }
    // Nothing queued or being decoded.
    bool idle();
    // Moves out the pictures finished so far; the caller frees them. This and
    // wait_for() throw std::bad_alloc when a worker ran out of memory. Without worker
    // threads this first decodes queued files for about budget_ms (at least one).
    std::vector<std::pair<std::string, DecodedPicture>> take_done(double budget_ms = 6.0);

private:
    // Shared with the workers, so that one stuck in a decoder can be left behind at the
    // end without touching freed memory when it returns.
    struct State {
        std::mutex mutex;
        std::condition_variable wake, finished;
        std::deque<std::string> queue;
        std::set<std::string> known;      // queued, in work, or done and untaken
        std::set<std::string> prepared;   // queued paths that are prepared copies
        std::set<std::string> abandoned;  // given up on while a worker still decodes it
        std::vector<std::pair<std::string, DecodedPicture>> done;
        PictureDecoder decode = nullptr;
        bool stop = false;
        bool out_of_memory = false;  // a worker ran out: the main thread throws OutOfMemory
        std::string out_of_memory_in;  // the picture it was decoding
        int busy = 0;
    };
    static void work(std::shared_ptr<State> s);
    void decode_inline(std::string path);  // by value: it may name a queue entry
    // Remote decoding: takes what came back, gives up on a decoder that stopped or took
    // too long, and sends queued prepared copies while fewer than kAway are away.
    void pump();
    void give_up_remote();
    void use_page_decoder();  // where there are no threads and the page has a worker
    std::shared_ptr<State> s_;
    std::vector<std::thread> threads_;
    double patience_ = 20;
    struct Away {
        std::string path;
        double since = 0;  // seconds, steady clock
    };
    static constexpr std::size_t kAway = 4;  // few, so that what a frame waits for can go first
    std::unique_ptr<RemoteDecoder> remote_;
    std::filesystem::path real_folder_;  // where pictures sent to remote_ must lie (empty: anywhere)
    std::map<int, Away> away_;
    int next_id_ = 1;
};

}  // namespace sp::sdl
