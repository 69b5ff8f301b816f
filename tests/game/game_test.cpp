/*
 * Checks the number game's rules together with what it shows, sounds and waits for. A typical test
 * sets the hands, scores and move count in the fixture's g, runs one game function, then compares
 * the returned TurnEnd, the state left in g and the screen. Expected screens are built from
 * turn_screen and score_lines, chained with join. Pauses are measured as the growth of
 * virtual_clock.slept_ms. play_until_game_ends instead runs whole deals on random draws, so its
 * results are checked by bounds and line prefixes.
 */
#include "game_fixture.h"
#include "io/line_input.h"
#include "io/random.h"

#include <cmath>
#include <fstream>

namespace {

struct GameTest : GameFixture {
    // The hands and current number are those from before anyone plays, while move is the count
    // after the turn has been added: a test that starts at move_count 2 expects 3 here.
    std::vector<std::string> turn_screen(int current, const Hand& player, const Hand& cpu, int move,
                                         int won = 0) {
        auto hand = [](const char* label, const Hand& h) {
            return numbers_line(label, {int(h[0]), int(h[1]), int(h[2]), int(h[3]), int(h[4]), int(h[5])});
        };
        return {numbers_line("current number in play:", {current}),
                "your turn",
                hand("your numbers:", player),
                hand("CPU numbers:", cpu),
                numbers_line("move count:", {move}),
                numbers_line("player games won:", {won})};
    }
    // Takes the scores after the deal's points were added, as the game prints them last.
    std::vector<std::string> score_lines(int player, int cpu) {
        return {numbers_line("your score:", {player}), numbers_line("CPU score:", {cpu}),
                "press any key to continue"};
    }
    static std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(GameTest, HandRule) {
    struct Case {
        Hand hand;
        float current;
        HandOutcome outcome;
        Hand after; // -1: the drawn number, whatever it is
    };
    // A match clears only the first slot holding the number, so the second 3 of the first case
    // stays. Without a match the first empty slot takes a draw, and a hand with neither a match
    // nor an empty slot is blocked. The last case shows that a match wins over refilling even when
    // empty slots come first.
    const Case cases[] = {
        {{1, 3, 2, 4, 3, 0}, 3, HandOutcome::played, {1, 0, 2, 4, 3, 0}},
        {{1, 2, 3, 4, 1, 2}, 1, HandOutcome::played, {0, 2, 3, 4, 1, 2}},
        {{1, 2, 3, 1, 2, 3}, 4, HandOutcome::blocked, {1, 2, 3, 1, 2, 3}},
        {{1, 0, 3, 0, 2, 2}, 4, HandOutcome::refilled, {1, -1, 3, 0, 2, 2}},
        {{0, 0, 0, 0, 0, 4}, 4, HandOutcome::played, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Hand hand = c.hand;
        EXPECT_EQ(play_hand(hand, c.current), c.outcome);
        for (int i = 0; i < 6; ++i) {
            if (c.after[std::size_t(i)] < 0) {
                EXPECT_GE(hand[std::size_t(i)], 1);
                EXPECT_LE(hand[std::size_t(i)], 4);
            } else {
                EXPECT_EQ(hand[std::size_t(i)], c.after[std::size_t(i)]) << "slot " << i + 1;
            }
        }
    }
}

TEST_F(GameTest, DrawsAreOneToFourAndFollowTheClockSeededGenerator) {
    int counts[5] = {};
    for (int i = 0; i < 4000; ++i) {
        // The same reseed-then-draw steps, done here by hand.
        std::uint32_t state = random_state;
        float seconds = time_of_day();
        // The upper half of the double's bits is folded to 16 bits, which replace the top two
        // bytes of the 24-bit state. The low byte survives the reseeding, so a repeat of the loop
        // at the same clock time still starts from a different state when that byte has changed.
        auto h = std::uint32_t(std::bit_cast<std::uint64_t>(double(seconds)) >> 32);
        float expected = 0;
        while (expected == 0) {
            state = ((((h ^ (h >> 16)) & 0xFFFF) << 8) | (state & 0xFF));
            state = (state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
            // The state divided by 2^24 lies in [0, 1), so the result is 0 to 4: a state of
            // 8388608 gives 0.5 * 5 = 2.5, hence 2. A zero is drawn again, which leaves 1 to 4.
            expected = std::floor(float(state) / 16777216.0f * 5.0f);
        }
        float drawn = draw_number();
        ASSERT_EQ(drawn, expected);
        counts[int(drawn)]++;
        // Moves the time on, so that the 4000 draws are spread over many seeds.
        virtual_clock.now += 17;
    }
    EXPECT_EQ(counts[0], 0);
    // An even spread gives about 1000 of each number; 800 leaves room for chance.
    for (int v = 1; v <= 4; ++v) EXPECT_GT(counts[v], 800) << v;
}

TEST_F(GameTest, WinPointsByMoveCount) {
    // Both edges of each band: up to 15 moves score 5, 16 to 25 score 4, 26 to 37 score 3, 38 to
    // 53 score 2. The 54th turn is abandoned, so 53 is the last count that can score.
    const int table[][2] = {{3, 5}, {15, 5}, {16, 4}, {25, 4}, {26, 3}, {37, 3}, {38, 2}, {53, 2}};
    for (auto [moves, points] : table) EXPECT_EQ(win_points(float(moves)), float(points)) << moves;
}

TEST_F(GameTest, NewDealDealsThreeAndThreeAfterTheOpeningTones) {
    // A full old hand, so that the test fails if the deal leaves anything in the last three slots.
    g.player_hand = {1, 2, 3, 4, 1, 2};
    start_deal(g);
    EXPECT_EQ(played_tones, (std::vector<Tone>{{600, 2}, {0, 1}, {600, 2}}));
    for (int i = 0; i < 6; ++i) {
        bool dealt = i < 3;
        EXPECT_EQ(g.player_hand[std::size_t(i)] != 0, dealt) << i;
        EXPECT_EQ(g.cpu_hand[std::size_t(i)] != 0, dealt) << i;
    }
    EXPECT_GE(g.current_number, 1);
    EXPECT_LE(g.current_number, 4);
}

TEST_F(GameTest, OpeningTonesTellWhoLeads) {
    // The leader's tone comes first: 200 for the player, 600 for the CPU. The second half makes it
    // 3 against 4, so the order turns round.
    g.player_score = 10;
    g.cpu_score = 4;
    play_opening_tones(g);
    EXPECT_EQ(played_tones, (std::vector<Tone>{{200, 2}, {600, 1}}));
    played_tones.clear();
    g.player_score = 3;
    play_opening_tones(g);
    EXPECT_EQ(played_tones, (std::vector<Tone>{{600, 2}, {200, 1}}));
}

TEST_F(GameTest, PlayerEmptiesTheHand) {
    g.player_hand = {0, 0, 3, 0, 0, 0};
    g.cpu_hand = {1, 1, 2, 0, 0, 0};
    g.current_number = 3;
    // This becomes the third turn, worth 5 points, which takes the player from 7 to 12.
    g.move_count = 2;
    g.player_score = 7;
    g.cpu_score = 7;
    EXPECT_EQ(play_turn(g), TurnEnd::new_deal);
    auto want = join(turn_screen(3, {0, 0, 3, 0, 0, 0}, {1, 1, 2, 0, 0, 0}, 3), {"you win!"});
    EXPECT_EQ(screen_lines(), join(want, score_lines(12, 7)));
    EXPECT_EQ(g.move_count, 0);
    EXPECT_EQ(g.cpu_hand, (Hand{1, 1, 2, 0, 0, 0})); // the CPU did not act
}

TEST_F(GameTest, CpuEmptiesTheHand) {
    // Full and without a 4, so the player is blocked and the turn passes to the CPU, whose only
    // number is the 4.
    g.player_hand = {1, 2, 1, 2, 1, 2};
    g.cpu_hand = {0, 0, 0, 0, 4, 0};
    g.current_number = 4;
    g.move_count = 15; // the 16th turn scores 4
    EXPECT_EQ(play_turn(g), TurnEnd::new_deal);
    auto want = join(turn_screen(4, {1, 2, 1, 2, 1, 2}, {0, 0, 0, 0, 4, 0}, 16),
                     {"can't play", "CPU turn", "CPU wins"});
    EXPECT_EQ(screen_lines(), join(want, score_lines(0, 4)));
    EXPECT_EQ(g.move_count, 0);
}

TEST_F(GameTest, BothBlockedScoresOneEach) {
    g.player_hand = {1, 1, 1, 1, 1, 1};
    g.cpu_hand = {2, 2, 2, 2, 2, 2};
    g.current_number = 3;
    g.move_count = 9;
    g.player_score = 149;
    g.cpu_score = 149;
    EXPECT_EQ(play_turn(g), TurnEnd::new_deal);
    // The hands can be read after the turn because a blocked hand is left unchanged.
    auto want = join(turn_screen(3, g.player_hand, g.cpu_hand, 10),
                     {"can't play", "CPU turn", "CPU can't play", "both can't play"});
    EXPECT_EQ(screen_lines(), join(want, score_lines(150, 150)));
    EXPECT_EQ(g.move_count, 0);
    // Equal at 150: the game goes on.
    EXPECT_EQ(check_game_end(g), TurnEnd::go_on);
}

TEST_F(GameTest, OrdinaryTurnEndsWithScoresAndANewCurrentNumber) {
    g.player_hand = {2, 3, 0, 0, 0, 0};
    // Two 2s, of which only the first may go. The lines expected below also show that a successful
    // play prints no message of its own.
    g.cpu_hand = {1, 2, 3, 4, 1, 2};
    g.current_number = 2;
    g.player_score = 20;
    g.cpu_score = 30;
    EXPECT_EQ(play_turn(g), TurnEnd::go_on);
    auto want = join(turn_screen(2, {2, 3, 0, 0, 0, 0}, {1, 2, 3, 4, 1, 2}, 1), {"CPU turn"});
    EXPECT_EQ(screen_lines(), join(want, score_lines(20, 30)));
    EXPECT_EQ(g.player_hand, (Hand{0, 3, 0, 0, 0, 0}));
    EXPECT_EQ(g.cpu_hand, (Hand{1, 0, 3, 4, 1, 2}));
    EXPECT_EQ(g.move_count, 1);
}

TEST_F(GameTest, CpuBlockedAloneSkipsItsWinTest) {
    g.player_hand = {1, 3, 0, 0, 0, 0};
    // Full of 1s, so the CPU can neither play the 3 nor draw. One blocked side does not end the
    // deal.
    g.cpu_hand = {1, 1, 1, 1, 1, 1};
    g.current_number = 3;
    EXPECT_EQ(play_turn(g), TurnEnd::go_on);
    auto want = join(turn_screen(3, {1, 3, 0, 0, 0, 0}, g.cpu_hand, 1), {"CPU turn", "CPU can't play"});
    EXPECT_EQ(screen_lines(), join(want, score_lines(0, 0)));
    EXPECT_EQ(g.player_hand, (Hand{1, 0, 0, 0, 0, 0}));
    EXPECT_GE(g.current_number, 1);
}

TEST_F(GameTest, BothPlayTheSameNumberInOneTurn) {
    g.player_hand = {4, 1, 0, 0, 0, 0};
    g.cpu_hand = {2, 4, 0, 0, 0, 0};
    // The player's 4 does not change the number in play before the CPU acts, so both sides can
    // shed a 4.
    g.current_number = 4;
    EXPECT_EQ(play_turn(g), TurnEnd::go_on);
    EXPECT_EQ(g.player_hand, (Hand{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(g.cpu_hand, (Hand{2, 0, 0, 0, 0, 0}));
}

TEST_F(GameTest, MoveLimitAbandonsTheFiftyFourthTurn) {
    // This hand would win at once, which proves that the limit is tested before either hand acts.
    // No points are given and no score lines are printed.
    g.player_hand = {1, 0, 0, 0, 0, 0};
    g.cpu_hand = {2, 0, 0, 0, 0, 0};
    g.current_number = 1;
    g.move_count = 53;
    g.player_score = 5;
    EXPECT_EQ(play_turn(g), TurnEnd::new_deal);
    EXPECT_EQ(screen_lines(), join(turn_screen(1, g.player_hand, g.cpu_hand, 54), {"too many moves"}));
    EXPECT_EQ(g.player_hand, (Hand{1, 0, 0, 0, 0, 0})); // neither hand acted
    EXPECT_EQ(g.move_count, 0);
    EXPECT_EQ(g.player_score, 5);
}

TEST_F(GameTest, PacesAndTheirPauses) {
    for (auto [answer, turn, result] : {std::tuple{"a", 1.0f, 4.0f}, std::tuple{"m", 0.0f, 0.0f}}) {
        reset_host();
        GameState fresh;
        // Only the exact answer is accepted: the capital, the leading space and the longer word
        // are each refused before the last line is taken.
        type_text(std::string("A\r a\rauto\r") + answer + "\r");
        ask_pace(fresh);
        EXPECT_EQ(fresh.pace_answer, answer);
        EXPECT_EQ(fresh.turn_pause, turn);
        EXPECT_EQ(fresh.result_pause, result);
        // The question was asked again on a cleared screen each time.
        EXPECT_EQ(screen_lines(),
                  (std::vector<std::string>{std::string("numbers--(a)automatic (m)manual? ") + answer}));
    }
}

TEST_F(GameTest, AutomaticPaceWaitsOneSecondAfterATurnAndFourAfterAResult) {
    press_at_waits = false;
    g.turn_pause = 1;
    g.result_pause = 4;
    // The player keeps the 2 and the CPU draws into an empty slot, so this is an ordinary turn
    // with the short pause. The next turn empties the player's hand and so gets the result pause.
    g.player_hand = {1, 2, 0, 0, 0, 0};
    g.cpu_hand = {3, 3, 0, 0, 0, 0};
    g.current_number = 1;
    std::int64_t before = virtual_clock.slept_ms;
    play_turn(g);
    EXPECT_NEAR(double(virtual_clock.slept_ms - before), 1000, 1);
    g.player_hand = {2, 0, 0, 0, 0, 0};
    // Set again because the turn before may have changed the number in play.
    g.current_number = 2;
    before = virtual_clock.slept_ms;
    play_turn(g);
    EXPECT_NEAR(double(virtual_clock.slept_ms - before), 4000, 1);
}

// Plays deals from the start until a game ends; returns the number of turns played.
int play_until_game_ends(GameState& g) {
    float won_before = g.player_games_won;
    int turns = 0;
    for (;;) {
        start_deal(g);
        TurnEnd end;
        do {
            ++turns;
            // Worked out before the call, since play_turn resets the scores when it ends a game.
            // Reaching 150 in one turn does not end the game there: the following play_turn finds
            // it, and that call is counted too. Equal scores play on, however high.
            bool scores_differ = g.player_score != g.cpu_score;
            bool game_over = scores_differ && (g.player_score >= 150 || g.cpu_score >= 150);
            end = play_turn(g);
            if (game_over) {
                EXPECT_EQ(end, TurnEnd::new_deal);
                EXPECT_EQ(g.player_score, 0);
                EXPECT_EQ(g.cpu_score, 0);
                EXPECT_GE(g.player_games_won, won_before);
                return turns;
            }
            EXPECT_LE(g.move_count, 53);
        } while (end == TurnEnd::go_on);
    }
}

TEST_F(GameTest, WholeGamesEndAtOneHundredFiftyWithTheTable) {
    g.turn_pause = 0;
    g.result_pause = 0;
    for (int game = 0; game < 3; ++game) {
        float won_before = g.player_games_won;
        int turns = play_until_game_ends(g);
        // A deal scores at most 5 points, so 150 takes at least 30 deals, and the call that ends
        // the game makes 31.
        EXPECT_GT(turns, 30);
        std::vector<std::string> lines = screen_lines();
        // The heading and ten rows; a fatal check, because the lines are indexed below.
        ASSERT_GE(lines.size(), 11u);
        EXPECT_EQ(lines[0], "High Scores");
        EXPECT_EQ(lines[1].rfind("#1 - diffrence:", 0), 0u);
        EXPECT_EQ(lines[10].rfind("#10 - diffrence:", 0), 0u);
        bool won = g.player_games_won > won_before;
        EXPECT_EQ(lines.size(), won ? 11u : 12u); // only a lost game shows the key line
        // The next deal plays the equal-scores signal.
        played_tones.clear();
        start_deal(g);
        EXPECT_EQ(played_tones, (std::vector<Tone>{{600, 2}, {0, 1}, {600, 2}}));
    }
    EXPECT_TRUE(std::filesystem::exists("numhisco.dat"));
}

TEST_F(GameTest, TwentySecondPauseAfterAGameEvenAtTheManualPace) {
    press_at_waits = false;
    // The scores differ and one has passed 150, so play_turn ends the game instead of playing a
    // turn.
    g.player_score = 152;
    g.cpu_score = 140;
    std::int64_t before = virtual_clock.slept_ms;
    EXPECT_EQ(play_turn(g), TurnEnd::new_deal);
    EXPECT_NEAR(double(virtual_clock.slept_ms - before), 20000, 1);
    EXPECT_EQ(g.player_games_won, 1);
}

TEST_F(GameTest, LostGameShowsTheMessageThenTheTable) {
    g.player_score = 100;
    g.cpu_score = 151;
    EXPECT_EQ(check_game_end(g), TurnEnd::new_deal);
    std::vector<std::string> want = {"High Scores"};
    for (int k = 1; k <= 10; ++k)
        want.push_back("#" + std::to_string(k) + " - diffrence: 0  player score: 0  CPU score: 0");
    want.push_back("press any key to continue");
    EXPECT_EQ(screen_lines(), want);
    EXPECT_EQ(std::filesystem::file_size("numhisco.dat"), 0u); // a lost game leaves an empty file
    EXPECT_EQ(g.player_games_won, 0);
    EXPECT_EQ(g.move_count, 0);
}

TEST_F(GameTest, PlayersTestComesFirstAfterATie) {
    // Such scores arise when a tie at 150 plays on and the CPU takes the next deal for 5. The
    // player has reached 150 and is tested first, so the game counts as the player's, with a
    // difference of 150 - 155 = -5.
    g.player_score = 150;
    g.cpu_score = 155;
    EXPECT_EQ(check_game_end(g), TurnEnd::new_deal);
    EXPECT_EQ(g.new_difference, -5);
    EXPECT_EQ(g.player_games_won, 1);
    // -5 does not enter a table of zeros.
    EXPECT_EQ(std::filesystem::file_size("numhisco.dat"), 0u);
}

} // namespace
