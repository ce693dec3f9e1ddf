#pragma once
// The clip lookup by name that every sounding component forwards to.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"

// Starts every clip of `clips` whose name is exactly `playbleclip` on `player`, in array
// order, so the last match keeps playing. Empty entries are skipped; no match leaves the
// player as it was.
void PlayAudio(sp::Ref<sp::AudioSource> player, const std::string& playbleclip,
               const sp::Array<sp::AudioClip>& clips);
