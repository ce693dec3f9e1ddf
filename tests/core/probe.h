#pragma once
// A test component that records what happens to it, in order, in one shared journal.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"

class Probe : public sp::Component {
    SP_COMPONENT(Probe)
public:
    static inline std::vector<std::string> journal;
    static inline int Counter = 0;

    void on_create() override { journal.push_back("create " + object().name()); }
    void on_start() override { journal.push_back("start " + object().name()); }
    void on_update() override {
        if (LogUpdates) journal.push_back("update " + object().name());
    }
    void Ping() { journal.push_back("ping " + object().name()); }
    void Aim(sp::ObjectRef o) { journal.push_back("aim " + (o.alive() ? o->name() : std::string("-"))); }

    int Number = 0;
    float Speed = 1;
    bool Flag = false;
    bool LogUpdates = false;
    std::string Label;
    sp::ObjectRef Target;
    sp::Array<sp::ObjectRef> Targets;
    sp::Array<int> Numbers;
    sp::Sprite Picture;
    sp::AudioClip Sound;
    sp::Vec3 Place;
};
