#pragma once
// One puzzle piece: scatters after the scene starts, follows the finger, snaps onto
// its own "_T" target, or springs back. Also holds the next / previous puzzle buttons.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/array.h"
#include "platform/core/assets.h"
#include "platform/core/reflection.h"
#include "platform/render/sprite_renderer.h"

class PartScript : public sp::Component {
    SP_COMPONENT(PartScript)
public:
    sp::Vec3 screenPoint;
    bool IsDragable = true;
    sp::Vec3 offset;
    sp::Vec2 InitialColliderSize;
    sp::Array<std::string> ShapePuzzleScenes;
    int index = 0;
    sp::ObjectRef Spark;      // set with the scene
    sp::ObjectRef shadowObj;
    sp::ObjectRef Disorder;   // set with the scene
    sp::ObjectRef AudioObject;
    sp::Ref<sp::AudioSource> audioSource;
    sp::Ref<sp::SpriteRenderer> spriteRender;
    sp::Vec3 InitialPos;

    // Filled by the start-up scene's catalogue.
    inline static sp::Array<sp::AudioClip> UISounds;
    inline static sp::Array<sp::AudioClip> EncrouageSounds;

    void on_create() override;
    void on_start() override;
    void on_contact(sp::ObjectRef other) override;
    void on_touch_down() override;
    void on_drag() override;
    void on_release() override;
    void on_cancel() override;

    void ClappedPuzzle();
    void ArrangeInDisorder();
    void EnableColliders();
    void EnableCollider();
    void NextBtnVehicles();
    void PrevBtnVehicles();

private:
    void FlyHome();
    void PlayAudio(std::string playbleclip, sp::Array<sp::AudioClip> clips);
    // Where the active scene stands in ShapePuzzleScenes (index unchanged if absent).
    void FindSceneIndex();
    void LoadPuzzleAtIndex();
};
