// A row is its shape and its three boxes: a drop anywhere on it counts, and the boxes
// show the outline of whatever shape the level gave the row.
#include <array>

#include "sort_it_out/RowOutline.h"
#include "sort_it_out_game.h"

namespace {

class SortItOutRows : public SortItOutTest {
protected:
    sp::ObjectRef box(int row, int j) { return obj("Slot_" + std::to_string(row) + "_" + std::to_string(j)); }
    static sp::SpriteRenderer& look(sp::ObjectRef o) { return *o->get_component<sp::SpriteRenderer>().operator->(); }
};

TEST_F(SortItOutRows, ADropOnAnyBoxOfTheRowCountsAndOnAnotherRowsBoxDoesNot) {
    struct Case { const char* what; int box; bool own_row; };
    const Case cases[] = {
        {"the last box of another row", 3, false},
        {"its row's first box", 1, true},
        {"its row's middle box", 2, true},
        {"its row's last box, nine units from the shape", 3, true},
    };
    const float row_y[] = {6, 3.2f, 0.6f};
    run_to_play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whichever picture the tray holds: which ones wait off it depends on the level.
        sp::ObjectRef p = any_on_tray();
        ASSERT_TRUE(p);
        const int row = row_of(p), onto = c.own_row ? row : row % 3 + 1;
        const int before = Controller_SortItOut::matchindex;
        game().clear_events();
        drag_onto(p, box(onto, c.box));
        EXPECT_EQ(Controller_SortItOut::matchindex, before + (c.own_row ? 1 : 0));
        EXPECT_EQ(count_of_clips_in(MatchObj::EncrougeClips), c.own_row ? 0 : 1);
        game().run_seconds(0.7);
        if (c.own_row)
            EXPECT_NEAR(p->local_position().y, row_y[row - 1], 1e-3) << "snapped into its row";
        else
            EXPECT_TRUE(on_tray(p)) << "flew home";
    }
}

TEST_F(SortItOutRows, BoxesShowTheirShapesOutlineOnceItHasFlownIn) {
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        for (int row = 1; row <= 3; ++row)
            for (int j = 1; j <= 3; ++j) {
                game().run_frames(1);
                EXPECT_EQ(look(box(row, j)).color.a, shape(row)->active_self() ? 1.0f : 0.0f)
                    << "box " << row << "." << j << " waits for its shape";
            }
        game().run_seconds(kFlyInEnd);
        for (int row = 1; row <= 3; ++row)
            for (int j = 1; j <= 3; ++j) {
                EXPECT_EQ(look(box(row, j)).sprite.name(), sprite_of(shape(row)) + "_outline");
                // The outline is drawn in its shape's colour: any tint would pull it off.
                const sp::Color c = look(box(row, j)).color;
                EXPECT_EQ((std::array<float, 4>{c.r, c.g, c.b, c.a}), (std::array<float, 4>{1, 1, 1, 1}));
            }
        engine().load_scene("SortItOut");
        game().run_frames(1);
    }
}

TEST_F(SortItOutRows, ABoxHidesWhenNoOutlineFitsItsShape) {
    game().run_seconds(kFlyInEnd);
    look(shape(2)).sprite = engine().assets().sprite("objects/ball");
    game().run_frames(1);
    EXPECT_EQ(look(box(2, 1)).color.a, 0.0f);
    EXPECT_EQ(look(box(1, 1)).color.a, 1.0f) << "other rows keep their boxes";
}

}  // namespace
