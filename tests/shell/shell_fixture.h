#pragma once
// The start-up scene as launch leaves it, with the class-wide counters back at their
// launch values (one process runs many cases, and these outlive every scene).
#include <string>

#include "ads/AdsScript.h"
#include "common/Config.h"
#include "platform/core/engine.h"
#include "support/game_fixture.h"
#include "trivia/TrivaObject.h"

class ShellFixture : public GameFixture {
protected:
    void SetUp() override {
        Config::ObjectCount = 0;
        Config::AdShowIndex = 0;
        TrivaObject::TrivaIndex = 0;
        GameFixture::SetUp();
    }

    // The first component of type T in scene order (surviving objects last).
    template <class T>
    T* first() {
        return static_cast<T*>(engine().first_component(sp::type_info_of<T>()));
    }

    // Calls an operation the way its button would, then runs the frame that applies a
    // scene load it requested.
    void press(const std::string& type_dot_op) {
        std::string err;
        ASSERT_TRUE(game().call(type_dot_op, &err)) << type_dot_op << ": " << err;
        game().run_frames(1);
    }

    // Back to the menu as the game does it, then let the menu settle.
    void reload_menu() {
        engine().load_scene("InitialisingScene");
        game().run_frames(1);
        ASSERT_EQ(engine().active_scene(), "InitialisingScene");
    }

    int live_count(const std::string& name) {
        int n = 0;
        engine().for_each_object([&](sp::GameObject& o) {
            if (o.name() == name && !o.pending_destroy()) ++n;
        });
        return n;
    }
};
