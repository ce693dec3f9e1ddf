// Dragging pictures onto their shapes: matches, misses, the waiting pictures and the
// celebration that starts the next level.
#include <set>

#include "sort_it_out_game.h"

namespace {

class SortItOutMatching : public SortItOutTest {
protected:
    // Drags some picture that is on the tray onto its own shape; returns it.
    sp::ObjectRef match_next() {
        sp::ObjectRef p = any_on_tray();
        EXPECT_TRUE(p) << "no picture left on the tray";
        if (!p) return p;
        drag_onto(p, shape(row_of(p)));
        return p;
    }
    // Touch down on p, move through the world points (one frame each, two frames at
    // the last), release.
    void drag_through(sp::ObjectRef p, std::vector<sp::Vec3> points) {
        ASSERT_TRUE(game().down(p));
        for (sp::Vec3 w : points) game().move_to(screen_of(w));
        game().move_to(screen_of(points.back()));
        game().up();
        finish_input();
    }
    sp::Vec3 world_of_local(sp::Vec3 local) { return obj("Board")->local_to_world(local); }
    // Empty ground between the rows and the buttons.
    sp::Vec3 empty_ground() { return world_of_local({12, 4.7f, 0}); }
};

TEST_F(SortItOutMatching, AWholeLevelPlayedByDragsEndsInOneReloadWithANewLevel) {
    run_to_play();
    game().clear_events();
    const float row_y[] = {6, 3.2f, 0.6f};
    std::uint64_t ninth_release = 0;
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE("match " + std::to_string(n));
        sp::ObjectRef p = any_on_tray();
        ASSERT_TRUE(p);
        const int row = row_of(p);
        const int free_before = MatchObj::MatchObjPos[row - 1].count();
        const int names_before = clip_count(sprite_of(p));
        drag_onto(p, shape(row));
        ninth_release = engine().frame();
        EXPECT_EQ(Controller_SortItOut::matchindex, n);
        EXPECT_EQ(clip_count(sprite_of(p)), names_before + 1) << "the picture says its name when touched";
        EXPECT_EQ(p->get_component<sp::SpriteRenderer>()->sorting_order, 1);
        if (n < 9) {
            game().run_seconds(0.6);
            // Slots fill from x = 3 outwards: 3 free -> 3, 2 free -> 6, 1 free -> 9.
            EXPECT_NEAR(p->local_position().x, 3.0f * static_cast<float>(4 - free_before), 1e-3);
            EXPECT_NEAR(p->local_position().y, row_y[row - 1], 1e-3);
            EXPECT_EQ(MatchObj::MatchObjPos[row - 1].count(), free_before - 1);
            EXPECT_EQ(collider(p).size(), (sp::Vec2{0.1f, 0.1f})) << "a placed picture keeps the drag collider";
        }
    }
    EXPECT_EQ(count_of_clips_in(MatchObj::EncrougeClips), 0);
    EXPECT_EQ(count_of_clips_in(MatchObj::AppreciateSounds), 0) << "no praise before the ninth match's wait";
    EXPECT_EQ(clip_count("level_complete"), 0);

    // The celebration: every picture floats up, then falls.
    game().run_frames(1);
    for (sp::ObjectRef p : all_pictures())
        EXPECT_FLOAT_EQ(p->get_component<sp::Rigidbody2D>()->gravity_scale(), -0.3f) << p->name();
    const float y0 = picture(1, 0)->position().y;
    game().run_seconds(0.28);
    EXPECT_GT(picture(1, 0)->position().y, y0) << "a placed picture drifts up";
    game().run_seconds(0.1);
    for (sp::ObjectRef p : all_pictures())
        EXPECT_FLOAT_EQ(p->get_component<sp::Rigidbody2D>()->gravity_scale(), 0.5f) << p->name();

    game().run_seconds(3.5);
    auto frame_of = [&](const std::string& kind, const std::string& name) -> long long {
        for (const auto& e : game().events_of(kind))
            if (e["name"] == name) return e["frame"].get<long long>() - static_cast<long long>(ninth_release);
        return -1;
    };
    EXPECT_NEAR(frame_of("clip", "level_complete"), 30, 1) << "0.5 s after the ninth match";
    EXPECT_EQ(count_of_clips_in(MatchObj::AppreciateSounds), 1);
    EXPECT_EQ(scene_loads("SortItOut"), 1) << "nine reload requests, one reload";
    EXPECT_NEAR(frame_of("scene", "SortItOut"), 168, 2) << "the reload follows 2.8 s after the ninth match";

    // A new level, with its counter back at 0 once its pictures appear.
    std::set<std::string> shapes;
    for (int row = 1; row <= 3; ++row) shapes.insert(sprite_of(shape(row)));
    EXPECT_EQ(shapes.size(), 3u);
    EXPECT_EQ(Controller_SortItOut::matchindex, 9) << "kept until the new level's first picture appears";
    game().run_seconds(kFlyInEnd + 0.05);
    EXPECT_EQ(Controller_SortItOut::matchindex, 0);
    for (sp::ObjectRef p : all_pictures())
        EXPECT_FLOAT_EQ(p->get_component<sp::Rigidbody2D>()->gravity_scale(), 0) << "the new level does not celebrate";
    game().run_seconds(kPopInEnd - kFlyInEnd);
    EXPECT_EQ(MatchObj::RemainObjects.count(), 4);
    EXPECT_NE(any_on_tray(), sp::ObjectRef{});
}

TEST_F(SortItOutMatching, TouchDownNamesThePictureAndLiftsItUnderTheFinger) {
    run_to_play();
    sp::ObjectRef p = any_on_tray();
    const sp::Vec3 before = p->position();
    game().clear_events();
    ASSERT_TRUE(game().down(p));
    game().run_frames(3);  // held still
    EXPECT_EQ(game().clips(), std::vector<std::string>{sprite_of(p)});
    EXPECT_TRUE(match(p).IsDragable);
    EXPECT_NEAR(p->position().x - before.x, 0.1f, 2e-3);
    EXPECT_NEAR(p->position().y - before.y, 0.1f, 2e-3);
    EXPECT_EQ(collider(p).size(), (sp::Vec2{0.1f, 0.1f}));
    EXPECT_EQ(p->get_component<sp::SpriteRenderer>()->sorting_order, 3);
    game().up();
    game().run_frames(1);
    EXPECT_FALSE(match(p).IsDragable);
}

TEST_F(SortItOutMatching, AMissedDropFliesHomeWithEncouragementOnlyOnAWrongShape) {
    struct Case { const char* what; bool onto_wrong_shape; int encouragements; };
    const Case cases[] = {{"released on a wrong shape", true, 1}, {"released on empty ground", false, 0}};
    run_to_play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp::ObjectRef p = first_on_tray(1);
        ASSERT_TRUE(p);
        const sp::Vec3 home = p->local_position();
        game().clear_events();
        if (c.onto_wrong_shape)
            drag_onto(p, shape(2));
        else
            drag_to(p, empty_ground());
        EXPECT_EQ(count_of_clips_in(MatchObj::EncrougeClips), c.encouragements);
        EXPECT_EQ(Controller_SortItOut::matchindex, 0);
        game().run_seconds(0.7);
        EXPECT_NEAR(distance(p->local_position(), home), 0, 1e-3);
        EXPECT_EQ(p->get_component<sp::SpriteRenderer>()->sorting_order, 3) << "the order stays raised";
        EXPECT_EQ(MatchObj::MatchObjPos[0].count(), 3);
    }
}

TEST_F(SortItOutMatching, AReleaseCountsWithinTenUnitsOfTheShapeLastTouched) {
    // Board-local points to let go at after touching Shape_1 at (0, 6.1).
    struct Case { const char* what; sp::Vec3 release_at; bool matches; };
    const Case cases[] = {
        {"dragged off, 8 units away", {8, 6.1f, 0}, true},
        {"dragged off, 13 units away", {12, 0.2f, 0}, false},
    };
    run_to_play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = Controller_SortItOut::matchindex;
        sp::ObjectRef p = first_on_tray(1);
        ASSERT_TRUE(p);
        drag_through(p, {shape(1)->position(), world_of_local(c.release_at)});
        EXPECT_EQ(Controller_SortItOut::matchindex, before + (c.matches ? 1 : 0));
        game().run_seconds(0.7);
        if (c.matches)
            EXPECT_NEAR(p->local_position().x, 3, 1e-3);
        else
            EXPECT_TRUE(on_tray(p));
    }
}

TEST_F(SortItOutMatching, OnlyTheShapesCountAsWhereAPictureWasDropped) {
    // A picture's last contact decides the drop. Crossing a picture already placed in
    // the row, or the picture itself, must not turn a drop on the row into a miss.
    run_to_play();
    sp::ObjectRef placed = match_next();
    ASSERT_EQ(Controller_SortItOut::matchindex, 1);
    game().run_seconds(0.7);
    const int row = row_of(placed);
    sp::ObjectRef p = first_on_tray(row);
    ASSERT_TRUE(p) << "a second picture of row " << row << " is on the tray";
    const float y = placed->local_position().y;
    game().clear_events();
    // Onto the row's far box, back across the placed picture, let go on the middle box.
    drag_through(p, {world_of_local({9, y, 0}), placed->position() - sp::Vec3{0.1f, 0.1f, 0},
                     placed->position(), world_of_local({6, y, 0})});
    EXPECT_EQ(Controller_SortItOut::matchindex, 2) << "the drop on its own row counts";
    EXPECT_EQ(count_of_clips_in(MatchObj::EncrougeClips), 0);
    game().run_seconds(0.7);
    EXPECT_NEAR(p->local_position().x, 6, 1e-3) << "it takes the row's next slot";
    EXPECT_NEAR(placed->local_position().x, 3, 1e-3) << "the placed one stays";
}

TEST_F(SortItOutMatching, WaitingPicturesFillTheFirstFourFreedPlacesOnly) {
    run_to_play();
    ASSERT_EQ(MatchObj::RemainObjects.count(), 4);
    for (sp::ObjectRef w : MatchObj::RemainObjects) EXPECT_TRUE(waiting(w)) << "waiting off the tray";

    sp::ObjectRef moved_in;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("match " + std::to_string(n));
        std::vector<sp::ObjectRef> waiting_before(MatchObj::RemainObjects.begin(), MatchObj::RemainObjects.end());
        sp::ObjectRef p = any_on_tray();
        ASSERT_TRUE(p);
        const sp::Vec3 freed = p->local_position();
        drag_onto(p, shape(row_of(p)));
        game().run_seconds(0.6);
        int now_waiting = 0;
        for (sp::ObjectRef w : all_pictures()) now_waiting += waiting(w);
        EXPECT_EQ(now_waiting, std::max(0, 4 - n));
        EXPECT_EQ(MatchObj::RemainObjects.count(), std::max(0, 4 - n));
        if (n <= 4) {
            // Exactly one of the waiting pictures came to the freed place and lives there now.
            int arrived = 0;
            for (sp::ObjectRef w : waiting_before)
                if (distance(w->local_position(), freed) < 1e-3) {
                    ++arrived;
                    moved_in = w;
                    EXPECT_EQ(match(w).InitialPos, freed);
                }
            EXPECT_EQ(arrived, 1);
            EXPECT_EQ(match(p).VacantPos, freed);
        }
        if (n == 4) {
            // A picture that moved in goes back, after a miss, to where it moved in.
            const sp::Vec3 its_place = moved_in->local_position();
            drag_to(moved_in, empty_ground());
            game().run_seconds(0.7);
            EXPECT_NEAR(distance(moved_in->local_position(), its_place), 0, 1e-3);
        }
    }
}

TEST_F(SortItOutMatching, AReturningPictureCannotBePickedUpFor0_6Seconds) {
    run_to_play();
    sp::ObjectRef p = any_on_tray();
    const sp::Vec3 home = p->local_position();
    drag_to(p, empty_ground());
    game().run_seconds(0.55);
    EXPECT_FALSE(collider(p).enabled());
    game().clear_events();
    game().tap(p);
    finish_input();
    EXPECT_TRUE(game().clips().empty()) << "a returning picture takes no touch";
    EXPECT_FALSE(match(p).IsDragable);

    game().run_seconds(0.1);
    EXPECT_TRUE(collider(p).enabled());
    EXPECT_EQ(collider(p).size(), match(p).InitialColliderSize);
    EXPECT_EQ(collider(p).size(), (sp::Vec2{1.9f, 1.9f}));
    EXPECT_NEAR(distance(p->local_position(), home), 0, 1e-3);
    game().tap(p);
    finish_input();
    EXPECT_EQ(game().clips(), std::vector<std::string>{sprite_of(p)});
}

// The touch reaches the picture in the frame after the pop-in shows it, before that
// frame's start steps: its start must run first, or the home and collider size it
// records are the drag's.
TEST_F(SortItOutMatching, APictureTouchedAsItPopsInKeepsItsHomeAndFullCollider) {
    game().run_seconds(kFlyInEnd - 0.1);
    sp::ObjectRef p = obj("Controller_SortItOut.MatchObjects[0]");
    for (int i = 0; i < 60 && !p->active_self(); ++i) game().run_frames(1);
    ASSERT_TRUE(p->active_self()) << "the pop-in never showed the first picture";
    const sp::Vec3 home = p->local_position();
    drag_to(p, empty_ground());
    EXPECT_EQ(game().clips().back(), sprite_of(p)) << "the touch reached it";
    game().run_seconds(0.7);
    EXPECT_EQ(match(p).InitialColliderSize, (sp::Vec2{1.9f, 1.9f}));
    EXPECT_EQ(collider(p).size(), (sp::Vec2{1.9f, 1.9f}));
    EXPECT_NEAR(distance(p->local_position(), home), 0, 1e-3);
}

TEST_F(SortItOutMatching, AMatchBeforeThePopInEndsLeavesThePreviousLevelsPicturesAlone) {
    run_to_play();
    std::vector<sp::ObjectRef> old_waiting(MatchObj::RemainObjects.begin(), MatchObj::RemainObjects.end());
    ASSERT_EQ(old_waiting.size(), 4u);
    ASSERT_TRUE(game().call("Controller_SortItOut.LoadNextLevel"));
    game().run_frames(1);
    ASSERT_EQ(scene_loads("SortItOut"), 2);
    for (sp::ObjectRef w : old_waiting) EXPECT_FALSE(w.alive());

    // The first two pictures have popped in; the pop-in goes on.
    game().run_seconds(kFlyInEnd + 0.25);
    sp::ObjectRef p = obj("Controller_SortItOut.MatchObjects[0]");
    ASSERT_TRUE(on_tray(p));
    const sp::Vec3 freed = p->local_position();
    const int warnings_before = warnings();
    drag_onto(p, shape(row_of(p)));
    EXPECT_EQ(Controller_SortItOut::matchindex, 1);
    EXPECT_TRUE(MatchObj::RemainObjects.empty()) << "only gone pictures were left to move in";
    EXPECT_EQ(warnings(), warnings_before) << "nothing was done through a dead handle";

    game().run_seconds(kPopInEnd - kFlyInEnd);
    ASSERT_EQ(MatchObj::RemainObjects.count(), 4);
    for (sp::ObjectRef w : MatchObj::RemainObjects) EXPECT_TRUE(waiting(w)) << "the freed place stayed empty";
    for (sp::ObjectRef o : all_pictures()) EXPECT_GT(distance(o->local_position(), freed), 0.5f);

    // From here on the new level's waiting pictures move in as usual.
    match_next();
    game().run_seconds(0.6);
    EXPECT_EQ(MatchObj::RemainObjects.count(), 3);
}

TEST_F(SortItOutMatching, APlacedPictureStaysInItsSlot) {
    run_to_play();
    sp::ObjectRef p = match_next();
    game().run_seconds(0.6);
    const sp::Vec3 slot = p->local_position();
    game().clear_events();
    drag_to(p, empty_ground());
    game().run_seconds(0.7);
    EXPECT_EQ(game().clips(), std::vector<std::string>{sprite_of(p)}) << "it still says its name";
    EXPECT_EQ(p->local_position(), slot);
    EXPECT_EQ(Controller_SortItOut::matchindex, 1);
}

TEST_F(SortItOutMatching, AMatchDuringThePopInStillCountsTowardsTheNine) {
    // The second picture has just popped in; seven more are still to come.
    game().run_seconds(kFlyInEnd + 0.25);
    sp::ObjectRef early = obj("Controller_SortItOut.MatchObjects[0]");
    ASSERT_TRUE(on_tray(early));
    drag_onto(early, shape(row_of(early)));
    ASSERT_EQ(Controller_SortItOut::matchindex, 1);

    game().run_seconds(kPopInEnd - kFlyInEnd);
    EXPECT_EQ(Controller_SortItOut::matchindex, 1) << "the later pop-ins keep the early match";
    game().clear_events();
    for (int n = 2; n <= 9; ++n) {
        SCOPED_TRACE("match " + std::to_string(n));
        ASSERT_TRUE(match_next());
        game().run_seconds(0.6);
    }
    EXPECT_EQ(Controller_SortItOut::matchindex, 9);
    game().run_seconds(2.8);
    EXPECT_EQ(clip_count("level_complete"), 1);
    EXPECT_EQ(scene_loads("SortItOut"), 1) << "the finished level starts the next";
}

// The system took the touch away (a call, a system gesture) while the picture was held
// over its own shape, or a wrong one: it flies home and nothing is counted or said.
TEST_F(SortItOutMatching, ACancelledDragGoesHomeAndCountsNothing) {
    struct Case { const char* what; int over_row_offset; };
    const Case cases[] = {{"held over its own shape", 0}, {"held over a wrong shape", 1}};
    run_to_play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp::ObjectRef p = first_on_tray(1);
        ASSERT_TRUE(p);
        const sp::Vec3 home = p->local_position();
        sp::ObjectRef over = shape(1 + c.over_row_offset);
        ASSERT_TRUE(game().down(p));
        for (int i = 0; i < 4; ++i) game().move_to(screen_of(over->position()));
        game().cancel();
        finish_input();
        game().clear_events();
        game().run_seconds(0.7);
        EXPECT_EQ(Controller_SortItOut::matchindex, 0);
        EXPECT_EQ(count_of_clips_in(MatchObj::EncrougeClips), 0);
        EXPECT_EQ(MatchObj::MatchObjPos[0].count(), 3) << "no slot taken";
        EXPECT_NEAR(distance(p->local_position(), home), 0, 1e-3);
        EXPECT_TRUE(on_tray(p)) << "it can be picked up again, with its full collider";
    }
    // And a real drop afterwards still counts.
    sp::ObjectRef p = first_on_tray(1);
    ASSERT_TRUE(p);
    drag_onto(p, shape(1));
    EXPECT_EQ(Controller_SortItOut::matchindex, 1);
}

}  // namespace
