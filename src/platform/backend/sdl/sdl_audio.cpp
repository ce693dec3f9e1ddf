#include "platform/backend/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/file_read.h"
#include "platform/core/sound_header.h"

namespace sp::sdl {
namespace {

constexpr int kFirstChannels = 8;
constexpr int kChunkFrames = 1024;

bool init_and_open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, kChunkFrames) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

}  // namespace

Mix_Chunk* load_sound_bytes(const std::string& bytes, const std::string& name, double declared_seconds,
                            std::string* error) {
    SoundLength length;
    auto why = check_sound(bytes, length);
    if (!why && declared_seconds >= 0) why = check_declared_length(length, declared_seconds);
    if (why) {
        *error = "the sound " + name + " " + *why;
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!c) {
        *error = "cannot read the sound " + name + ": " + Mix_GetError();
        return nullptr;
    }
    // What came out must fit what the headers allowed (a decoder's own surprises).
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&freq, &format, &channels) != 0) {
        const double most = (length.most + 0.5) * freq * channels * (SDL_AUDIO_BITSIZE(format) / 8);
        if (static_cast<double>(c->alen) > most) {
            Mix_FreeChunk(c);
            *error = "the sound " + name + " decoded to more than its headers allow";
            return nullptr;
        }
    }
    return c;
}

bool SdlAudio::open_device(std::string* why) {
    Mix_Init(MIX_INIT_OGG);
    if (init_and_open()) return true;
    if (why) *why = Mix_GetError();
    return false;
}

std::unique_ptr<SdlAudio> SdlAudio::finish_open(std::filesystem::path asset_root, bool device_open,
                                                const std::string& why, std::string* warning) {
    bool silent = false;
    if (!device_open) {
        // SDL does not fall back by itself: ask for the dummy driver and try again.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!init_and_open()) {
            if (warning) *warning = "no sound: " + why + "; the dummy driver failed too: " + Mix_GetError();
            Mix_Quit();
            return nullptr;
        }
        silent = true;
        if (warning) *warning = "no sound device (" + why + "): playing silently";
    }
    Mix_AllocateChannels(kFirstChannels);
    return std::unique_ptr<SdlAudio>(new SdlAudio(std::move(asset_root), silent));
}

std::unique_ptr<SdlAudio> SdlAudio::open(std::filesystem::path asset_root, std::string* warning) {
    std::string why;
    bool ok = open_device(&why);
    return finish_open(std::move(asset_root), ok, why, warning);
}

SdlAudio::SdlAudio(std::filesystem::path root, bool silent)
    : root_(std::move(root)), real_root_(real_folder(root_)), owners_(kFirstChannels), silent_(silent) {
    if (Mix_QuerySpec(&freq_, &format_, &channels_) == 0) freq_ = 0;
}

SdlAudio::~SdlAudio() {
    if (reopen_.valid() && reopen_.get().ok) device_ = Device::Open;  // never quit SDL under an opening
    if (device_ == Device::Open) Mix_HaltChannel(-1);
    for (auto& [file, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    if (device_ == Device::Open) Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk(const ClipAsset& clip) {
    if (device_ != Device::Open) return nullptr;  // decoding converts for the open device
    std::filesystem::path file = clip.file;
    std::error_code ec;  // the manifest reader already puts its root in front
    if (file.is_relative() && !root_.empty() && !std::filesystem::exists(file, ec)) file = root_ / file;
    std::string key = file.string();
    if (auto it = chunks_.find(key); it != chunks_.end()) return it->second;
    std::string bytes, error;
    Mix_Chunk* c = nullptr;
    if (auto err = read_file_inside(file, real_root_, kMaxSoundFileBytes, bytes)) error = "the sound " + *err;
    else c = load_sound_bytes(bytes, key, clip.length, &error);
    if (!c && !failure_) failure_ = error + " (clip '" + clip.id + "')";
    chunks_[key] = c;
    return c;
}

int SdlAudio::channel_of(const AudioSource& src) const {
    int ch = src.channel;
    if (ch < 0 || ch >= static_cast<int>(owners_.size())) return -1;
    const Owner& o = owners_[static_cast<std::size_t>(ch)];
    // A copied component carries its template's channel number: it is not the owner.
    if (o.source != &src || o.object != src.gameObject()) return -1;
    return ch;
}

int SdlAudio::claim_channel(AudioSource& src) {
    if (int ch = channel_of(src); ch >= 0) return ch;
    int found = -1;
    for (std::size_t i = 0; i < owners_.size(); ++i) {
        const Owner& o = owners_[i];
        bool free = !o.source || !o.object.alive();
        if (free && !Mix_Playing(static_cast<int>(i))) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        found = static_cast<int>(owners_.size());
        owners_.resize(owners_.size() + 1);
        Mix_AllocateChannels(static_cast<int>(owners_.size()));
    }
    owners_[static_cast<std::size_t>(found)] = {src.gameObject(), &src};
    src.channel = found;
    return found;
}

void SdlAudio::play(AudioSource& src, const ClipAsset& clip) {
    if (device_ == Device::Closed) {
        device_ = Device::Opening;
        reopen_asked_ = SDL_GetPerformanceCounter();
        waiting_.set_muted(muted_);
        reopen_ = std::async(std::launch::async, [freq = freq_, format = format_, channels = channels_] {
            Reopen r;
            r.ok = Mix_OpenAudioDevice(freq, format, channels, kChunkFrames, nullptr, 0) == 0;
            if (!r.ok) r.why = Mix_GetError();
            r.done_at = SDL_GetPerformanceCounter();
            SDL_TLSCleanup();  // SDL's per-thread error text, on a thread SDL did not make
            return r;
        });
    }
    if (device_ == Device::Opening) return waiting_.play(src, clip);
    quiet_since_ = -1;
    Mix_Chunk* c = chunk(clip);
    if (!c) return;
    int ch = claim_channel(src);
    Mix_Volume(ch, static_cast<int>(std::clamp(src.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    Mix_PlayChannel(ch, c, 0);  // a busy channel drops its clip for this one
}

void SdlAudio::stop(AudioSource& src) {
    if (device_ == Device::Opening) return waiting_.stop(src);
    if (device_ == Device::Closed) return;  // the mixer has no channels then
    if (int ch = channel_of(src); ch >= 0) Mix_HaltChannel(ch);
}

bool SdlAudio::is_playing(const AudioSource& src) const {
    if (device_ == Device::Opening) return waiting_.is_playing(src);
    if (device_ == Device::Closed) return false;
    int ch = channel_of(src);
    return ch >= 0 && Mix_Playing(ch) != 0;
}

Mix_Chunk* SdlAudio::chunk_on(int channel) const {
    if (device_ != Device::Open || channel < 0 || channel >= static_cast<int>(owners_.size()) ||
        !Mix_Playing(channel))
        return nullptr;
    return Mix_GetChunk(channel);
}

void SdlAudio::set_muted(bool muted) {
    muted_ = muted;
    waiting_.set_muted(muted);
    if (device_ == Device::Open) Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

float SdlAudio::length_seconds(const ClipAsset& clip) {
    Mix_Chunk* c = chunk(clip);
    if (!c || freq_ <= 0 || channels_ <= 0) return 0;
    int bytes = SDL_AUDIO_BITSIZE(format_) / 8;
    return static_cast<float>(c->alen) / static_cast<float>(freq_ * channels_ * bytes);
}

void SdlAudio::pause_all() {
    if (device_ == Device::Open) Mix_Pause(-1);
}
void SdlAudio::resume_all() {
    if (device_ == Device::Open) Mix_Resume(-1);
}

bool SdlAudio::sounding() const {
    return device_ == Device::Opening || (device_ == Device::Open && Mix_Playing(-1) > 0);
}

void SdlAudio::close_device() {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();  // the chunks stay: the device opens again in the same format
    device_ = Device::Closed;
}

std::optional<std::string> SdlAudio::finish_reopen() {
    Reopen r = reopen_.get();
    std::optional<std::string> warning;
    if (!r.ok) {
        // The device went away while closed: go on silently, as when there was none.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        const bool dummy = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
                           Mix_OpenAudioDevice(freq_, format_, channels_, kChunkFrames, nullptr, 0) == 0;
        if (!dummy) {
            warning = "the sound device would not open again (" + r.why + "), nor the dummy driver (" +
                      Mix_GetError() + "): the sounds asked for meanwhile are dropped";
            device_ = Device::Closed;
            waiting_ = PendingAudio{};
            return warning;
        }
        silent_ = true;
        warning = "the sound device would not open again (" + r.why + "): playing silently";
    }
    device_ = Device::Open;
    Mix_AllocateChannels(static_cast<int>(owners_.size()));
    Mix_MasterVolume(muted_ ? 0 : MIX_MAX_VOLUME);
    quiet_since_ = -1;
    waiting_.hand_over(*this);
    const double ms = 1000 / static_cast<double>(SDL_GetPerformanceFrequency());
    last_open_ms_ = static_cast<double>(r.done_at - reopen_asked_) * ms;
    last_reopen_ms_ = static_cast<double>(SDL_GetPerformanceCounter() - reopen_asked_) * ms;
    return warning;
}

std::optional<std::string> SdlAudio::tick(double now) {
    if (device_ == Device::Opening) {
        if (reopen_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return std::nullopt;
        return finish_reopen();
    }
    if (device_ != Device::Open || rest_after_ < 0) return std::nullopt;
    if (Mix_Playing(-1) > 0) {  // a paused sound counts: it goes on later
        quiet_since_ = -1;
        return std::nullopt;
    }
    if (quiet_since_ < 0) quiet_since_ = now;
    if (now - quiet_since_ >= (muted_ ? 0.0 : rest_after_)) close_device();
    return std::nullopt;
}

}  // namespace sp::sdl
