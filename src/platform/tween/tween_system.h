#pragma once
// The frame loop's tween runner: the free functions of tween.h forward here.
//
// Timing: a tween advances by the frame duration in the frame it starts, so after k
// frames of its own its progress is k * dt / duration. A 0.5 s tween started at 60 fps
// ends in its 30th frame, and a routine that waits 0.5 s after the request finds it
// done.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/tween/tween.h"

namespace sp {

class TweenSystem : public System {
public:
    explicit TweenSystem(Engine& engine);
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    // The most recently made tween system (nullptr when none).
    static TweenSystem* current();

    void run_phase(Phase p) override;  // Phase::Tweens: start due requests, advance
    void object_destroyed(GameObject& obj) override;

    // Queues a tween; it starts in the next tween phase once its delay has passed.
    void request(ObjectRef obj, tween::Kind kind, Vec3 value, const tween::Options& o);
    int count(ObjectRef obj) const;
    void stop(ObjectRef obj);
    int running_total() const { return static_cast<int>(running_.size()); }
    // Requests still waiting for their start or delay.
    int waiting_total() const { return static_cast<int>(requests_.size()); }

private:
    struct Request {
        ObjectRef obj;
        tween::Kind kind;
        Vec3 value;
        tween::Options opt;
        Vec3 end;             // from-tweens: the property at the request
        double requested_at;  // game clock
    };
    struct Tween {
        ObjectRef obj;
        tween::Kind kind;
        Vec3 value;  // the request's arguments, for the conflict rule
        tween::Options opt;
        Vec3 from, to;  // property at p = 0 and p = 1 (shakes: the start value both)
        double elapsed = 0;
        float duration = 0;
        double inv_duration = 0;  // 1 / duration, or 0 for none
    };

    // Returns false when the request is dropped.
    bool start(const Request& r);
    bool runs_identical(const Request& r) const;
    // Returns false when the tween has ended.
    bool advance(Tween& t, GameObject& g, float dt);
    void apply(const Tween& t, GameObject& g, Vec3 v) const;

    Engine& engine_;
    std::vector<Request> requests_;
    std::vector<Tween> running_;  // in start order: a later tween writes last
    bool after_tweens_ = false;   // between this frame's tween phase and its drawing
};

}  // namespace sp
