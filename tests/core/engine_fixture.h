#pragma once
// A bare engine (no physics, input or tweens) with the fixture manifest and scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/probe.h"
#include "platform/core/engine.h"

class Recorder : public sp::TraceSink {
public:
    void emit(sp::Json e) override { events.push_back(std::move(e)); }
    int count(const std::string& kind) const {
        int n = 0;
        for (auto& e : events) n += e.value("event", "") == kind;
        return n;
    }
    std::vector<sp::Json> events;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Probe::journal.clear();
        auto err = engine.assets().load(std::string(SHAPEPLAY_TEST_FIXTURES) + "/assets");
        ASSERT_FALSE(err) << *err;
        engine.set_scene_dir(std::string(SHAPEPLAY_TEST_FIXTURES) + "/scenes");
        engine.set_trace(&trace);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
    sp::Engine engine;
    Recorder trace;
};
