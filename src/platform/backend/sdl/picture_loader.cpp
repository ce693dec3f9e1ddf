#include "platform/backend/sdl/picture_loader.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/core/activity.h"
#include "platform/core/file_read.h"
#include "platform/core/picture_header.h"

#include "platform/backend/host/host.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace sp::sdl {
namespace {

constexpr int kSmallestLevel = 16;
// A page's worker that has not answered for this long has stopped: the page decodes on.
constexpr double kRemotePatience = 5;

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ids of remote jobs, never reused: a reply meant for a loader that has gone matches no other.
int next_remote_id() {
    static int id = 0;
    return ++id;
}

bool has_clear_pixels(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if (row[x * 4 + 3] == 0) return true;
    }
    return false;
}

// Transparent pixels take the average colour of their coloured neighbours (two rings
// out), so filtering across an edge blends towards the edge colour, not black.
void bleed(SDL_Surface* s) {
    if (!has_clear_pixels(s)) return;
    const int w = s->w, h = s->h, pitch = s->pitch;
    auto* px = static_cast<std::uint8_t*>(s->pixels);
    auto index = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x; };
    std::vector<std::uint8_t> filled(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) filled[index(x, y)] = px[y * pitch + x * 4 + 3] != 0;
    std::vector<std::pair<int, int>> grown;
    for (int pass = 0; pass < 2; ++pass) {
        grown.clear();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (filled[index(x, y)]) continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
                    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                        if (!filled[index(xx, yy)]) continue;
                        const std::uint8_t* q = px + yy * pitch + xx * 4;
                        r += q[0], g += q[1], b += q[2], ++n;
                    }
                }
                if (n == 0) continue;
                std::uint8_t* p = px + y * pitch + x * 4;
                p[0] = static_cast<std::uint8_t>(r / n);
                p[1] = static_cast<std::uint8_t>(g / n);
                p[2] = static_cast<std::uint8_t>(b / n);
                grown.emplace_back(x, y);
            }
        }
        if (grown.empty()) break;
        for (auto [x, y] : grown) filled[index(x, y)] = 1;
    }
}

// Half-size copy: each pixel the alpha-weighted mean of a 2x2 block.
SDL_Surface* halve(const SDL_Surface* s) {
    int w = std::max(1, s->w / 2), h = std::max(1, s->h / 2);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) return nullptr;
    auto* src = static_cast<const std::uint8_t*>(s->pixels);
    auto* dst = static_cast<std::uint8_t*>(out->pixels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, a = 0, cr = 0, cg = 0, cb = 0;
            for (int dy = 0; dy < 2; ++dy) {
                int yy = std::min(s->h - 1, y * 2 + dy);
                for (int dx = 0; dx < 2; ++dx) {
                    int xx = std::min(s->w - 1, x * 2 + dx);
                    const std::uint8_t* q = src + yy * s->pitch + xx * 4;
                    r += q[0] * q[3], g += q[1] * q[3], b += q[2] * q[3], a += q[3];
                    cr += q[0], cg += q[1], cb += q[2];
                }
            }
            std::uint8_t* p = dst + y * out->pitch + x * 4;
            if (a > 0) {
                p[0] = static_cast<std::uint8_t>(r / a);
                p[1] = static_cast<std::uint8_t>(g / a);
                p[2] = static_cast<std::uint8_t>(b / a);
            } else {
                p[0] = static_cast<std::uint8_t>(cr / 4);
                p[1] = static_cast<std::uint8_t>(cg / 4);
                p[2] = static_cast<std::uint8_t>(cb / 4);
            }
            p[3] = static_cast<std::uint8_t>((a + 2) / 4);
        }
    }
    return out;
}

}  // namespace

void DecodedPicture::free() {
    for (SDL_Surface* s : levels) SDL_FreeSurface(s);
    levels.clear();
}

SDL_Surface* decoded_surface(int w, int h) {
    // Not cleared first (the pixels are about to be written): the surface owns them.
    void* pixels = w > 0 && h > 0 ? SDL_malloc(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) : nullptr;
    if (!pixels) {
        SDL_OutOfMemory();
        return nullptr;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        SDL_free(pixels);
        return nullptr;
    }
    s->flags &= ~SDL_PREALLOC;
    return s;
}

std::optional<std::string> read_checked_png(const std::filesystem::path& file, std::string& bytes,
                                            const std::filesystem::path& real_folder) {
    if (auto err = read_file_inside(file, real_folder, kMaxPictureFileBytes, bytes)) return "the picture " + *err;
    PictureSize size;
    if (auto why = check_png_chunks(bytes, size)) return "the picture " + file.string() + " " + *why;
    return std::nullopt;
}

SDL_Surface* load_png_bytes(const std::string& bytes, const std::string& name, std::string* error) {
    PictureSize size;
    if (auto why = check_png(bytes, size)) {
        *error = "the picture " + name + " " + *why;
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = rw ? IMG_LoadPNG_RW(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) *error = "cannot read the picture " + name + ": " + IMG_GetError();
    return s;
}

SDL_Surface* load_png(const std::filesystem::path& file, std::string* error, const std::filesystem::path& real_folder) {
    std::string bytes;
    if (auto err = read_file_inside(file, real_folder, kMaxPictureFileBytes, bytes)) {
        *error = "the picture " + *err;
        return nullptr;
    }
    return load_png_bytes(bytes, file.string(), error);
}

#if defined(__EMSCRIPTEN__)
// The page's worker (web/decoder/start.js starts it, Module.pictureDecoder holds it).
EM_JS(int, sp_decoder_open, (), {
  var d = Module['pictureDecoder'];
  if (!d || d.broken) return 0;
  d.done.length = 0;
  return 1;
});
EM_JS(int, sp_decoder_working, (), {
  var d = Module['pictureDecoder'];
  return d && !d.broken ? 1 : 0;
});
EM_JS(void, sp_decoder_send, (int id, const char* bytes, int length), {
  var copy = HEAPU8.slice(bytes, bytes + length);
  Module['pictureDecoder'].worker.postMessage({ id: id, bytes: copy.buffer }, [copy.buffer]);
});
// The first reply waiting: its id (0: none), size and channels (0: it failed, why says why).
EM_JS(int, sp_decoder_peek, (int* w, int* h, int* channels, char* why, int why_size), {
  var r = Module['pictureDecoder'].done[0];
  if (!r) return 0;
  var whole = r.pixels && r.pixels.byteLength === r.width * r.height * r.channels;
  HEAP32[w >> 2] = whole ? r.width : 0;
  HEAP32[h >> 2] = whole ? r.height : 0;
  HEAP32[channels >> 2] = whole ? r.channels : 0;
  if (!whole) stringToUTF8(r.pixels ? 'the pixels are not all there' : String(r.error), why, why_size);
  return r.id;
});
// Copies rows from `first` of the first reply's pixels to `to` (nullptr: drops them), for
// as long as this task may still copy (ms: its budget; some rows at least), and takes the
// reply off the list once its last row is copied. Returns the rows copied.
EM_JS(int, sp_decoder_take, (unsigned char* to, int pitch, int first, double ms), {
  var d = Module['pictureDecoder'];
  var r = d.done[0];
  if (!r) return 0;
  if (!to || !r.pixels) {
    d.done.shift();
    return 0;
  }
  // The budget is the task's: it comes back once the task's code has run.
  if (!d.budgetUntil) {
    d.budgetUntil = performance.now() + ms;
    d.budgetUsed = false;
    queueMicrotask(function() { d.budgetUntil = 0; });
  }
  var row = r.width * r.channels, src = new Uint8Array(r.pixels);
  var step = Math.max(1, Math.floor(65536 / row)), y = first;
  while (y < r.height && (!d.budgetUsed || performance.now() < d.budgetUntil)) {
    var end = Math.min(y + step, r.height);
    if (pitch === row) HEAPU8.set(src.subarray(y * row, end * row), to + y * pitch);
    else for (var k = y; k < end; k++) HEAPU8.set(src.subarray(k * row, (k + 1) * row), to + k * pitch);
    y = end;
    d.budgetUsed = true;
  }
  if (y >= r.height) d.done.shift();
  return y - first;
});
EM_JS(void, sp_decoder_close, (), {
  var d = Module['pictureDecoder'];
  if (d) d.done.length = 0;
});

namespace {
// Fresh memory is slow to fill on a budget phone: a task copies the pictures coming in
// for about this long, so that no one task copies a whole big one there.
constexpr double kTakeMs = 4;

class WorkerDecoder : public RemoteDecoder {
public:
    ~WorkerDecoder() override {
        taking_.picture.free();
        sp_decoder_close();
    }
    bool working() override { return sp_decoder_working() != 0; }
    void send(int id, const std::string& bytes) override {
        sp_decoder_send(id, bytes.data(), static_cast<int>(bytes.size()));
    }
    std::optional<Reply> receive() override {
        if (taking_.id == 0) {
            int w = 0, h = 0, channels = 0;
            char why[256] = "";
            const int id = sp_decoder_peek(&w, &h, &channels, why, sizeof why);
            if (id == 0) return std::nullopt;
            taking_.id = id;
            taking_.picture.prepared = true;
            if (channels != 0 && channels != 4) std::snprintf(why, sizeof why, "%d channels, not RGBA", channels);
            SDL_Surface* s = channels == 4 ? decoded_surface(w, h) : nullptr;
            if (channels == 4 && !s) std::snprintf(why, sizeof why, "cannot make room for it: %s", SDL_GetError());
            if (s) {
                taking_.picture.levels.push_back(s);
            } else {
                sp_decoder_take(nullptr, 0, 0, kTakeMs);
                taking_.picture.error = why;
                return std::exchange(taking_, {});
            }
            row_ = 0;
        }
        SDL_Surface* s = taking_.picture.levels.front();
        row_ += sp_decoder_take(static_cast<unsigned char*>(s->pixels), s->pitch, row_, kTakeMs);
        if (row_ < s->h) return std::nullopt;  // the rest in a later task
        return std::exchange(taking_, {});
    }

private:
    Reply taking_;  // the reply whose rows are being copied (id 0: none)
    int row_ = 0;
};
}  // namespace

std::unique_ptr<RemoteDecoder> page_decoder() {
    if (!sp_decoder_open()) return nullptr;
    return std::make_unique<WorkerDecoder>();
}
#else
std::unique_ptr<RemoteDecoder> page_decoder() { return nullptr; }
#endif

DecodedPicture decode_picture(const std::filesystem::path& file, bool prepared, const std::filesystem::path& real_folder) {
    DecodedPicture out;
    out.prepared = prepared;
    out.levels.reserve(16);  // a chain of halves from the largest picture is shorter
    try {
        SDL_Surface* raw = load_png(file, &out.error, real_folder);
        if (!raw) return out;
        if (prepared) {
            out.levels.push_back(raw);
            return out;
        }
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        if (!s) {
            out.error = "cannot convert the picture " + file.string() + ": " + SDL_GetError();
            return out;
        }
        out.levels.push_back(s);
        bleed(s);
        while (std::max(s->w, s->h) > kSmallestLevel * 2 && std::min(s->w, s->h) >= 2) {
            s = halve(s);
            if (!s) break;
            out.levels.push_back(s);
            bleed(s);
        }
    } catch (const std::bad_alloc&) {
        out.free();
        out.error = "ran out of memory while decoding the picture " + file.string() + memory_limit_note();
    }
    return out;
}

unsigned PictureLoader::default_workers() {
    if (!host::kThreads) return 0;
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u);
}

PictureLoader::PictureLoader(unsigned workers)
    : PictureLoader(workers, [](const std::filesystem::path& f, bool prepared) { return decode_picture(f, prepared); }, 20) {
    use_page_decoder();
}

PictureLoader::PictureLoader(const std::filesystem::path& asset_folder, unsigned workers)
    : PictureLoader(workers,
                    [real = real_folder(asset_folder)](const std::filesystem::path& f, bool prepared) {
                        return decode_picture(f, prepared, real);
                    },
                    20) {
    real_folder_ = real_folder(asset_folder);
    use_page_decoder();
}

PictureLoader::PictureLoader(std::unique_ptr<RemoteDecoder> remote, double patience_seconds)
    : PictureLoader(0, [](const std::filesystem::path& f, bool prepared) { return decode_picture(f, prepared); },
                    patience_seconds) {
    remote_ = std::move(remote);
}

void PictureLoader::use_page_decoder() {
    if (threads_.empty() && (remote_ = page_decoder())) patience_ = kRemotePatience;
}

PictureLoader::PictureLoader(unsigned workers, PictureDecoder decode, double patience_seconds)
    : s_(std::make_shared<State>()), patience_(patience_seconds) {
    s_->decode = decode;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back(work, s_);
        } catch (const std::system_error&) {
            break;  // no more threads to be had (low memory): fewer decoders
        }
    }
    if (workers > 0 && threads_.empty())
        throw std::runtime_error("out of memory: cannot start a picture decoder thread");
}

PictureLoader::~PictureLoader() {
    std::unique_lock lock(s_->mutex);
    s_->stop = true;
    s_->wake.notify_all();
    // A worker stuck in a decoder must not hold up the exit: after the patience it is
    // left to finish (or not) on its own; it only touches the shared state.
    const bool idle = s_->finished.wait_for(lock, std::chrono::duration<double>(std::min(patience_, 5.0)),
                                             [&] { return s_->busy == 0; });
    for (auto& [path, pic] : s_->done) pic.free();
    s_->done.clear();
    lock.unlock();
    for (auto& t : threads_) idle ? t.join() : t.detach();
}

void PictureLoader::request(const std::string& path, bool prepared) {
    {
        std::lock_guard lock(s_->mutex);
        if (!s_->known.insert(path).second) return;
        s_->queue.push_back(path);
        if (prepared) s_->prepared.insert(path);
    }
    s_->wake.notify_one();
    if (remote_) pump();  // on its way at once: the first frame's pictures while the window opens
}

void PictureLoader::wait_for(const std::vector<std::string>& paths) {
    for (const auto& p : paths) request(p);
    if (threads_.empty()) {
        if (remote_) {
            for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
                auto q = std::find(s_->queue.begin(), s_->queue.end(), *it);
                if (q == s_->queue.end()) continue;
                s_->queue.erase(q);
                s_->queue.push_front(*it);
            }
            pump();
        }
        for (const auto& p : paths)
            if (!remote_ || !s_->prepared.count(p)) decode_inline(p);
        return;
    }
    std::unique_lock lock(s_->mutex);
    // What a frame waits for jumps the queue of pictures loaded ahead.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        auto q = std::find(s_->queue.begin(), s_->queue.end(), *it);
        if (q == s_->queue.end()) continue;
        s_->queue.erase(q);
        s_->queue.push_front(*it);
    }
    auto done = [&](const std::string& p) {
        if (!s_->known.count(p)) return true;  // taken already
        return std::any_of(s_->done.begin(), s_->done.end(), [&](const auto& d) { return d.first == p; });
    };
    auto all_done = [&] { return s_->out_of_memory || std::all_of(paths.begin(), paths.end(), done); };
    const bool in_time = s_->finished.wait_for(lock, std::chrono::duration<double>(patience_), all_done);
    if (s_->out_of_memory) throw OutOfMemory("decoding the picture", s_->out_of_memory_in);
    if (in_time) return;
    for (const std::string& p : paths) {
        if (done(p)) continue;
        DecodedPicture late;
        late.error = "the picture " + p + " took longer than " + std::to_string(static_cast<int>(patience_)) +
                     " s to decode";
        if (auto q = std::find(s_->queue.begin(), s_->queue.end(), p); q != s_->queue.end()) s_->queue.erase(q);
        else s_->abandoned.insert(p);  // a worker has it: its result is dropped
        s_->done.emplace_back(p, std::move(late));
    }
}

bool PictureLoader::idle() {
    std::lock_guard lock(s_->mutex);
    return s_->queue.empty() && s_->busy == static_cast<int>(s_->abandoned.size()) && away_.empty();
}

std::vector<std::pair<std::string, DecodedPicture>> PictureLoader::take_done(double budget_ms) {
    if (threads_.empty()) {
        pump();
        // What stays here: everything without a remote decoder, whole chains with one.
        auto next = [&] {
            return std::find_if(s_->queue.begin(), s_->queue.end(),
                                [&](const std::string& p) { return !remote_ || !s_->prepared.count(p); });
        };
        const Uint64 start = SDL_GetPerformanceCounter();
        const double per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
        for (auto q = next(); q != s_->queue.end(); q = next()) {
            decode_inline(*q);
            if (static_cast<double>(SDL_GetPerformanceCounter() - start) / per_ms >= budget_ms) break;
        }
    }
    std::lock_guard lock(s_->mutex);
    if (s_->out_of_memory) throw OutOfMemory("decoding the picture", s_->out_of_memory_in);
    for (const auto& d : s_->done) s_->known.erase(d.first);
    return std::exchange(s_->done, {});
}

void PictureLoader::decode_inline(std::string path) {
    auto q = std::find(s_->queue.begin(), s_->queue.end(), path);
    if (q == s_->queue.end()) return;  // decoded already, or taken
    s_->queue.erase(q);
    const bool prepared = s_->prepared.erase(path) > 0;
    DecodedPicture pic = s_->decode(path, prepared);  // runs out of memory as the caller does
    s_->done.emplace_back(std::move(path), std::move(pic));
}

void PictureLoader::pump() {
    if (!remote_) return;
    if (!remote_->working()) return give_up_remote();
    while (std::optional<RemoteDecoder::Reply> r = remote_->receive()) {
        auto it = away_.find(r->id);
        if (it == away_.end()) {  // given up on, or meant for an earlier loader
            r->picture.free();
            continue;
        }
        DecodedPicture& pic = r->picture;
        pic.prepared = true;
        if (pic.levels.empty() && pic.error.empty()) pic.error = "no pixels";
        if (!pic.error.empty()) pic.error = "cannot read the picture " + it->second.path + ": " + pic.error;
        s_->done.emplace_back(std::move(it->second.path), std::move(pic));
        away_.erase(it);
    }
    // The clock is read only when something is away or goes (each read is a call out
    // to the page, and pump runs for every request).
    double now = away_.empty() ? 0 : seconds_now();
    for (const auto& [id, a] : away_)
        if (now - a.since > patience_) return give_up_remote();
    for (auto q = s_->queue.begin(); q != s_->queue.end() && away_.size() < kAway;) {
        if (!s_->prepared.count(*q)) {
            ++q;
            continue;
        }
        std::string path = std::move(*q);
        q = s_->queue.erase(q);
        s_->prepared.erase(path);
        std::string bytes;
        if (auto err = read_checked_png(path, bytes, real_folder_)) {  // no bad byte leaves the page
            DecodedPicture bad;
            bad.prepared = true;
            bad.error = *err;
            s_->done.emplace_back(std::move(path), std::move(bad));
            continue;
        }
        const int id = next_remote_id();
        remote_->send(id, bytes);
        if (now == 0) now = seconds_now();
        away_.emplace(id, Away{std::move(path), now});
    }
}

void PictureLoader::give_up_remote() {
    for (auto& [id, a] : away_) {
        s_->prepared.insert(a.path);
        s_->queue.push_front(std::move(a.path));
    }
    away_.clear();
    remote_.reset();
}

void PictureLoader::work(std::shared_ptr<State> s) {
    for (;;) {
        std::string path;
        bool prepared = false;
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->stop || !s->queue.empty(); });
            if (s->stop) break;
            path = std::move(s->queue.front());
            s->queue.pop_front();
            prepared = s->prepared.erase(path) > 0;
            ++s->busy;
        }
        // Out of memory here (even for the words to say so) is told to the main
        // thread, which ends the run with one message: a thread must not throw.
        DecodedPicture pic;
        bool decoded = true;
        try {
            pic = s->decode(path, prepared);
        } catch (...) {
            decoded = false;
        }
        {
            std::lock_guard lock(s->mutex);
            --s->busy;
            try {
                if (!decoded) throw std::bad_alloc();
                if (s->abandoned.erase(path) || s->stop) pic.free();
                else s->done.emplace_back(std::move(path), std::move(pic));
            } catch (...) {
                pic.free();
                s->out_of_memory = true;
                std::swap(s->out_of_memory_in, path);  // no memory needed to keep the name
            }
        }
        s->finished.notify_all();
    }
    SDL_TLSCleanup();  // SDL's per-thread error text, on a thread SDL did not make
}

}  // namespace sp::sdl
