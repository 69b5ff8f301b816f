// The rendered frames of the game's screens, compared pixel for pixel with PNGs in tests/golden.
// Regenerate them after an intended change with:
//   NUMBERS_UPDATE_GOLDEN=1 build/tests/unit_tests --gtest_filter='GoldenFrames*'
#include "core/console/frames.h"
#include "core/game/game_fixture.h"
#include "golden_png.h"

#include <cstdlib>

namespace {

struct GoldenFrames : GameFixture {
    Frame frame; // rendered over itself, as the port's is
    // The blink phase with no cursor and no blinking text, or (blink_on) the one that shows them.
    void expect_golden(const std::string& name, bool blink_on = false) {
        ASSERT_TRUE(render_frame(visible_screen, frame, blink_on));
        std::string path = std::string(NUMBERS_SOURCE_DIR) + "/tests/golden/" + name + ".png";
        if (std::getenv("NUMBERS_UPDATE_GOLDEN")) {
            ASSERT_TRUE(write_png(path, frame.pixels, frame.width, frame.height)) << path;
            return;
        }
        std::vector<std::uint32_t> golden;
        int width = 0, height = 0;
        ASSERT_TRUE(read_png(path, golden, width, height)) << "missing golden frame " << path;
        ASSERT_EQ(width, frame.width);
        ASSERT_EQ(height, frame.height);
        for (std::size_t i = 0; i < golden.size(); ++i)
            ASSERT_EQ(frame.pixels[i], golden[i]) << name << ": pixel " << i % 640 << "," << i / 640;
    }
};

TEST_F(GoldenFrames, PaceQuestion) {
    clear_screen();
    print_text("numbers--(a)automatic (m)manual", false);
    print_text("? ", false);
    expect_golden("pace_question");
}

// The cursor stepped back over typed text with no cell changed: the frame is built on the previous
// one, so the cell the cursor left must have been drawn again without it (its new cell shows it
// from the next blink phase on).
TEST_F(GoldenFrames, PaceQuestionWithTheCursorSteppedBack) {
    clear_screen();
    print_text("numbers--(a)automatic (m)manual", false);
    print_text("? am", false);
    visible_screen.cursor_visible = 1;
    ASSERT_TRUE(render_frame(visible_screen, frame, true));
    visible_screen.cursor_column -= 2;
    expect_golden("pace_question_cursor_moved", true);
}

TEST_F(GoldenFrames, TurnScreen) {
    g.player_hand = {2, 3, 0, 1, 0, 0};
    g.cpu_hand = {1, 2, 3, 4, 1, 2};
    g.current_number = 2;
    g.move_count = 6;
    g.player_score = 23;
    g.cpu_score = 31;
    g.player_games_won = 2;
    ASSERT_EQ(play_turn(g), TurnEnd::go_on);
    expect_golden("turn_screen");
}

TEST_F(GoldenFrames, ResultScreen) {
    g.player_hand = {1, 1, 1, 1, 1, 1};
    g.cpu_hand = {2, 2, 2, 2, 2, 2};
    g.current_number = 4;
    g.move_count = 40;
    g.player_score = 88;
    g.cpu_score = 96;
    ASSERT_EQ(play_turn(g), TurnEnd::new_deal);
    expect_golden("result_screen");
}

TEST_F(GoldenFrames, HighScoreTable) {
    g.player_score = 152;
    g.cpu_score = 140;
    finish_won_game(g);
    g.player_score = 150;
    g.cpu_score = 119;
    finish_won_game(g);
    g.player_score = 3;
    g.cpu_score = 151;
    finish_lost_game(g);
    expect_golden("high_score_table");
}

} // namespace
