#include "platform/backend/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/file_read.h"
#include "platform/core/sound_header.h"

namespace sp::sdl {
namespace {

constexpr int kFirstChannels = 8;

bool init_and_open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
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
    : root_(std::move(root)), real_root_(real_folder(root_)), owners_(kFirstChannels), silent_(silent) {}

SdlAudio::~SdlAudio() {
    Mix_HaltChannel(-1);
    for (auto& [file, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk(const ClipAsset& clip) {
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
    Mix_Chunk* c = chunk(clip);
    if (!c) return;
    int ch = claim_channel(src);
    Mix_Volume(ch, static_cast<int>(std::clamp(src.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    Mix_PlayChannel(ch, c, 0);  // a busy channel drops its clip for this one
}

void SdlAudio::stop(AudioSource& src) {
    if (int ch = channel_of(src); ch >= 0) Mix_HaltChannel(ch);
}

bool SdlAudio::is_playing(const AudioSource& src) const {
    int ch = channel_of(src);
    return ch >= 0 && Mix_Playing(ch) != 0;
}

Mix_Chunk* SdlAudio::chunk_on(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(owners_.size()) || !Mix_Playing(channel)) return nullptr;
    return Mix_GetChunk(channel);
}

void SdlAudio::set_muted(bool muted) {
    muted_ = muted;
    Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

float SdlAudio::length_seconds(const ClipAsset& clip) {
    Mix_Chunk* c = chunk(clip);
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (!c || Mix_QuerySpec(&freq, &format, &channels) == 0 || freq <= 0 || channels <= 0) return 0;
    int bytes = SDL_AUDIO_BITSIZE(format) / 8;
    return static_cast<float>(c->alen) / static_cast<float>(freq * channels * bytes);
}

void SdlAudio::pause_all() { Mix_Pause(-1); }
void SdlAudio::resume_all() { Mix_Resume(-1); }

}  // namespace sp::sdl
