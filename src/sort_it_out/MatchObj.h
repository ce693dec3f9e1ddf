#pragma once
// One object picture of a sort-it-out level: says its name when touched, follows the
// finger, snaps into its shape's row or flies home, and celebrates the ninth match.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"

class MatchObj : public sp::Component {
    SP_COMPONENT(MatchObj)
public:
    bool IsDragable = false;
    sp::Vec3 InitialPos;
    sp::Vec3 screenPoint;
    sp::Vec3 offset;
    sp::Vec2 InitialColliderSize;
    sp::Vec3 VacantPos;
    sp::ObjectRef tempObj;
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audiosource;

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> AppreciateSounds;
    inline static sp::Array<sp::AudioClip> EncrougeClips;
    inline static sp::Array<sp::AudioClip> ObjectSounds;
    inline static sp::Array<sp::AudioClip> UiClips;
    // Level state shared by the pictures: free slots per row, first free slot first,
    // and the pictures still waiting off the tray.
    inline static sp::Array<sp::Array<sp::Vec3>> MatchObjPos{std::vector<sp::Array<sp::Vec3>>{}};
    inline static sp::Array<sp::ObjectRef> RemainObjects;

    void on_create() override;
    void on_start() override;
    void on_update() override;
    void on_contact(sp::ObjectRef other) override;
    void on_touch_down() override;
    void on_drag() override;
    void on_release() override;
    void on_cancel() override;

    void MoveTOVacant();
    // In its slot for good.
    bool is_placed() const { return placed; }

private:
    // In its slot: it no longer leaves it (see on_touch_down).
    bool placed = false;
    // MatchCompleted has been started for this level.
    bool celebrating = false;

    sp::Routine CheckMatch();
    sp::Routine MoveToInitial();
    sp::Routine MatchCompleted();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
};
