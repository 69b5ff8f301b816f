#include "core/console/line_input.h"
#include "core/console/random.h"
#include "core/console/screen_news.h"
#include "core/runtime/errors.h"
#include "game_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

struct GameTest : GameFixture {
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

// Known values at 10:00:00 (time of day 36000.0) from the start state: the first draw reseeds to
// 0xD4E100 and gives 0.0350915..., which is 0 and drawn again; the reseed keeps the low byte, so
// 0xD4E1C3 gives 0.9522320... (4), and the next draw 0xD4E17A gives 0.7319691... (3).
TEST_F(GameTest, DrawsReseedFromTheClockAndSkipZero) {
    ASSERT_EQ(time_of_day(), 36000.0f);
    EXPECT_EQ(draw_number(), 4.0f);
    EXPECT_EQ(random_value(), 0xF3C57Au);
    EXPECT_EQ(draw_number(), 3.0f);
    EXPECT_EQ(random_value(), 0xBB6255u);
}

// With an error pending the clock and the generator give only 0: the draw gives up at once with 0
// and leaves the error for the statement's checkpoint, where it would otherwise draw for good.
TEST_F(GameTest, DrawGivesUpWhileAnErrorIsPending) {
    raise_error(5);
    EXPECT_EQ(draw_number(), 0.0f);
    EXPECT_EQ(host_state.pending_error.load(), 5u);
    host_state.pending_error.store(0);
    EXPECT_EQ(draw_number(), 4.0f); // and draws again once it has been answered
}

TEST_F(GameTest, DrawsAreOneToFourAcrossTheDay) {
    int counts[5] = {};
    for (int i = 0; i < 4000; ++i) {
        float drawn = draw_number();
        ASSERT_TRUE(drawn == 1 || drawn == 2 || drawn == 3 || drawn == 4) << drawn;
        counts[int(drawn)]++;
        virtual_clock.now += 17;
    }
    for (int v = 1; v <= 4; ++v) EXPECT_GT(counts[v], 800) << v;
}

TEST_F(GameTest, WinPointsByMoveCount) {
    const int table[][2] = {{3, 5}, {15, 5}, {16, 4}, {25, 4}, {26, 3}, {37, 3}, {38, 2}, {53, 2}};
    for (auto [moves, points] : table) EXPECT_EQ(win_points(float(moves)), float(points)) << moves;
}

TEST_F(GameTest, NewDealDealsThreeAndThreeAfterTheOpeningTones) {
    g.player_hand = {1, 2, 3, 4, 1, 2};
    g.cpu_hand = {4, 3, 2, 1, 4, 3};
    EXPECT_EQ(heard([&] { start_deal(g); }), heard_tones({{600, 2}, {0, 1}, {600, 2}}));
    for (int i = 0; i < 6; ++i) {
        bool dealt = i < 3;
        EXPECT_EQ(g.player_hand[std::size_t(i)] != 0, dealt) << i;
        EXPECT_EQ(g.cpu_hand[std::size_t(i)] != 0, dealt) << i;
    }
    EXPECT_GE(g.current_number, 1);
    EXPECT_LE(g.current_number, 4);
}

TEST_F(GameTest, OpeningTonesTellWhoLeads) {
    g.player_score = 10;
    g.cpu_score = 4;
    std::vector<std::int16_t> player_leads = heard([&] { play_opening_tones(g); });
    EXPECT_EQ(player_leads, heard_tones({{200, 2}, {600, 1}}));
    g.player_score = 3;
    std::vector<std::int16_t> cpu_leads = heard([&] { play_opening_tones(g); });
    EXPECT_EQ(cpu_leads, heard_tones({{600, 2}, {200, 1}}));
    EXPECT_NE(player_leads, cpu_leads);
    EXPECT_GT(player_leads.size(), 4096u) << "a block at least was heard";
}

// Every way a turn ends: the turn screen, what happened after it, the score lines (none when the
// deal is abandoned), and the hands and move count left behind.
TEST_F(GameTest, TurnOutcomes) {
    struct Case {
        const char* name;
        Hand player, cpu;
        int current, moves, player_score, cpu_score;
        TurnEnd end;
        std::vector<std::string> happened;
        bool score_lines;
        int player_score_after, cpu_score_after;
        Hand player_after, cpu_after;
        int moves_after;
    };
    // clang-format off
    const Case cases[] = {
        {"player empties the hand", {0, 0, 3, 0, 0, 0}, {1, 1, 2, 0, 0, 0}, 3, 2, 7, 7,
         TurnEnd::new_deal, {"you win!"}, true, 12, 7,
         {0, 0, 0, 0, 0, 0}, {1, 1, 2, 0, 0, 0} /* the CPU did not act */, 0},
        {"CPU empties the hand on the 16th turn (4 points)", {1, 2, 1, 2, 1, 2}, {0, 0, 0, 0, 4, 0}, 4, 15, 0, 0,
         TurnEnd::new_deal, {"can't play", "CPU turn", "CPU wins"}, true, 0, 4,
         {1, 2, 1, 2, 1, 2}, {0, 0, 0, 0, 0, 0}, 0},
        {"both blocked score one each", {1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, 3, 9, 149, 149,
         TurnEnd::new_deal, {"can't play", "CPU turn", "CPU can't play", "both can't play"}, true, 150, 150,
         {1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, 0},
        {"ordinary turn", {2, 3, 0, 0, 0, 0}, {1, 2, 3, 4, 1, 2}, 2, 0, 20, 30,
         TurnEnd::go_on, {"CPU turn"}, true, 20, 30,
         {0, 3, 0, 0, 0, 0}, {1, 0, 3, 4, 1, 2}, 1},
        {"CPU blocked alone skips its win test", {1, 3, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 3, 0, 0, 0,
         TurnEnd::go_on, {"CPU turn", "CPU can't play"}, true, 0, 0,
         {1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 1},
        {"both play the same number", {4, 1, 0, 0, 0, 0}, {2, 4, 0, 0, 0, 0}, 4, 0, 0, 0,
         TurnEnd::go_on, {"CPU turn"}, true, 0, 0,
         {0, 1, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, 1},
        {"the 53rd turn is played", {2, 1, 0, 0, 0, 0}, {2, 3, 0, 0, 0, 0}, 2, 52, 5, 0,
         TurnEnd::go_on, {"CPU turn"}, true, 5, 0,
         {0, 1, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0}, 53},
        {"the 54th turn is abandoned before either hand acts", {1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, 1, 53, 5, 0,
         TurnEnd::new_deal, {"too many moves"}, false, 5, 0,
         {1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        g = GameState{}; // the turn clears the screen itself
        g.player_hand = c.player;
        g.cpu_hand = c.cpu;
        g.current_number = float(c.current);
        g.move_count = float(c.moves);
        g.player_score = float(c.player_score);
        g.cpu_score = float(c.cpu_score);
        std::uint32_t state_before = random_value();
        EXPECT_EQ(play_turn(g), c.end) << c.name;
        auto want = join(turn_screen(c.current, c.player, c.cpu, c.moves + 1), c.happened);
        if (c.score_lines) want = join(want, score_lines(c.player_score_after, c.cpu_score_after));
        EXPECT_EQ(screen_lines(), want) << c.name;
        EXPECT_EQ(g.player_score, float(c.player_score_after)) << c.name;
        EXPECT_EQ(g.cpu_score, float(c.cpu_score_after)) << c.name;
        EXPECT_EQ(g.player_hand, c.player_after) << c.name;
        EXPECT_EQ(g.cpu_hand, c.cpu_after) << c.name;
        EXPECT_EQ(g.move_count, float(c.moves_after)) << c.name;
        if (c.end == TurnEnd::go_on) {
            // No hand drew in these turns, so a moved generator is the next current number's draw.
            EXPECT_NE(random_value(), state_before) << c.name << ": no new current number was drawn";
            EXPECT_GE(g.current_number, 1) << c.name;
            EXPECT_LE(g.current_number, 4) << c.name;
        }
    }
}

TEST_F(GameTest, EqualScoresAtOneHundredFiftyGoOn) {
    g.player_score = 150;
    g.cpu_score = 150;
    EXPECT_EQ(check_game_end(g), TurnEnd::go_on);
    g.cpu_score = 149;
    EXPECT_NE(check_game_end(g), TurnEnd::go_on);
}

// The end of a game at a turn start, on each side of 150: 150 or more ends it for the side that has
// it, the player's test first; 149 is not there yet; equal scores never end it.
TEST_F(GameTest, AGameEndsWhenAScoreHasReachedOneHundredFifty) {
    enum Ending { goes_on, won, lost };
    struct Case {
        float player, cpu;
        Ending ending;
    };
    const Case cases[] = {
        {149, 148, goes_on}, {148, 149, goes_on}, {149, 149, goes_on}, {150, 150, goes_on},
        {150, 149, won},     {149, 150, lost},    {150, 0, won},       {0, 150, lost},
        {151, 149, won},     {149, 151, lost},    {150, 151, won},
    };
    for (const Case& c : cases) {
        reset_host();
        g = GameState{};
        g.player_score = c.player;
        g.cpu_score = c.cpu;
        TurnEnd end = check_game_end(g);
        std::string scores = std::to_string(int(c.player)) + " to " + std::to_string(int(c.cpu));
        EXPECT_EQ(end, c.ending == goes_on ? TurnEnd::go_on : TurnEnd::new_deal) << scores;
        EXPECT_EQ(g.player_games_won, c.ending == won ? 1 : 0) << scores;
        std::vector<std::string> lines = screen_lines();
        bool table_shown = !lines.empty() && lines[0] == "High Scores";
        EXPECT_EQ(table_shown, c.ending != goes_on) << scores;
        if (c.ending == goes_on) {
            EXPECT_EQ(g.player_score, c.player) << scores;
            EXPECT_EQ(g.cpu_score, c.cpu) << scores;
        } else {
            EXPECT_EQ(g.player_score + g.cpu_score, 0) << scores << ": the scores start again";
            // Only the lost game's table ends with the key line.
            EXPECT_EQ(table_shown && lines.back() == "press any key to continue", c.ending == lost) << scores;
        }
    }
}

TEST_F(GameTest, PacesAndTheirPauses) {
    for (auto [answer, turn, result] : {std::tuple{"a", 1.0f, 4.0f}, std::tuple{"m", 0.0f, 0.0f}}) {
        reset_host();
        GameState fresh;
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
    g.player_hand = {1, 2, 0, 0, 0, 0};
    g.cpu_hand = {3, 3, 0, 0, 0, 0};
    g.current_number = 1;
    std::int64_t before = virtual_clock.slept_ms;
    play_turn(g);
    EXPECT_NEAR(double(virtual_clock.slept_ms - before), 1000, 1);
    g.player_hand = {2, 0, 0, 0, 0, 0};
    g.current_number = 2;
    before = virtual_clock.slept_ms;
    play_turn(g);
    EXPECT_NEAR(double(virtual_clock.slept_ms - before), 4000, 1);
}

// How a whole game ended: the turns played, and the scores at the start of the last turn.
struct GameEnd {
    int turns = 0;
    float player_score = 0, cpu_score = 0;
};

// Plays deals from the start until the high-score table is shown, which only a game's end does;
// a game that never ends fails after far more turns than any game takes.
GameEnd play_until_game_ends(GameState& g) {
    constexpr int most_turns = 100000;
    GameEnd end;
    while (end.turns < most_turns) {
        start_deal(g);
        TurnEnd turn;
        do {
            ++end.turns;
            end.player_score = g.player_score;
            end.cpu_score = g.cpu_score;
            turn = play_turn(g);
            std::vector<std::string> lines = screen_lines();
            if (!lines.empty() && lines[0] == "High Scores") return end;
        } while (turn == TurnEnd::go_on && end.turns < most_turns);
    }
    ADD_FAILURE() << "no game ended in " << most_turns << " turns";
    return end;
}

TEST_F(GameTest, WholeGamesEndAtOneHundredFiftyWithTheTable) {
    g.turn_pause = 0;
    g.result_pause = 0;
    for (int game = 0; game < 3; ++game) {
        float won_before = g.player_games_won;
        GameEnd end = play_until_game_ends(g);
        EXPECT_GT(end.turns, 30);
        EXPECT_TRUE(end.player_score >= 150 || end.cpu_score >= 150);
        EXPECT_EQ(g.player_score, 0) << "the scores start again";
        EXPECT_EQ(g.cpu_score, 0);
        EXPECT_EQ(g.player_games_won, won_before + (end.player_score > end.cpu_score ? 1 : 0));
        std::vector<std::string> lines = screen_lines();
        ASSERT_GE(lines.size(), 11u);
        EXPECT_EQ(lines[0], "High Scores");
        EXPECT_EQ(lines[1].rfind("#1 - diffrence:", 0), 0u);
        EXPECT_EQ(lines[10].rfind("#10 - diffrence:", 0), 0u);
        bool won = end.player_score > end.cpu_score;
        EXPECT_EQ(lines.size(), won ? 11u : 12u); // only a lost game shows the key line
        // The next deal plays the equal-scores signal.
        EXPECT_EQ(heard([&] { start_deal(g); }), heard_tones({{600, 2}, {0, 1}, {600, 2}}));
    }
    EXPECT_TRUE(std::filesystem::exists("numhisco.dat"));
}

TEST_F(GameTest, TwentySecondPauseAfterAGameEvenAtTheManualPace) {
    press_at_waits = false;
    g.player_score = 152;
    g.cpu_score = 140;
    std::int64_t before = virtual_clock.slept_ms;
    EXPECT_EQ(play_turn(g), TurnEnd::new_deal);
    EXPECT_NEAR(double(virtual_clock.slept_ms - before), 20000, 1);
    EXPECT_EQ(g.player_games_won, 1);
    // A lost game's table waits as long.
    g.player_score = 140;
    g.cpu_score = 152;
    before = virtual_clock.slept_ms;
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

// The lost game's message is printed below the turn's lines before the table clears the screen:
// the window shows it while the file is read, and a front end that says the game says it.
TEST_F(GameTest, LostGameSaysSoBeforeTheTable) {
    want_screen_news();
    take_news();
    g.player_score = 100;
    g.cpu_score = 151;
    print_line("CPU score: 151");
    EXPECT_EQ(check_game_end(g), TurnEnd::new_deal);
    std::vector<std::string> lines;
    for (const NewsItem& item : take_news()) lines.push_back(item.text);
    auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    ASSERT_LT(at("You lose the game, sorry."), std::ptrdiff_t(lines.size()))
        << "the message was never on the screen";
    EXPECT_EQ(at("CPU score: 151") + 1, at("You lose the game, sorry.")) << "it follows the turn's lines";
    EXPECT_LT(at("You lose the game, sorry."), at("High Scores"));
    // A won game has no message.
    g.player_score = 152;
    g.cpu_score = 140;
    EXPECT_EQ(check_game_end(g), TurnEnd::new_deal);
    for (const NewsItem& item : take_news())
        EXPECT_EQ(item.text.find("lose"), std::string::npos) << item.text;
}

// After a game, won or lost, the next deal's first turn is turn 1 again.
TEST_F(GameTest, TheFirstTurnAfterAGameIsMoveOne) {
    for (auto [player, cpu] : {std::pair{152.0f, 140.0f}, std::pair{140.0f, 152.0f}}) {
        reset_host();
        g = GameState{};
        g.player_score = player;
        g.cpu_score = cpu;
        start_deal(g); // the deal after the result that took a score to 150: its first turn ends the game
        ASSERT_EQ(play_turn(g), TurnEnd::new_deal);
        ASSERT_EQ(screen_lines()[0], "High Scores");
        start_deal(g);
        play_turn(g);
        std::vector<std::string> lines = screen_lines();
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], numbers_line("move count:", {1})) << player << " to " << cpu;
    }
}

// At the manual pace every stop waits for a key, one key each: after an ordinary turn and after
// each deal result. At the automatic pace none waits for a key.
TEST_F(GameTest, EveryResultStopsForAKeyAtTheManualPace) {
    struct Case {
        const char* what;
        Hand player, cpu;
        int current, moves;
    };
    const Case cases[] = {
        {"ordinary turn", {2, 3, 0, 0, 0, 0}, {1, 2, 3, 4, 1, 2}, 2, 0},
        {"you win!", {3, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, 3, 2},
        {"CPU wins", {1, 2, 1, 2, 1, 2}, {4, 0, 0, 0, 0, 0}, 4, 5},
        {"both can't play", {1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, 3, 9},
        {"too many moves", {1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, 1, 53},
    };
    int key_waits = 0;
    press_at_waits = false;
    virtual_clock.on_sleep = [&](int) {
        if (!program_awaits_key()) return;
        ++key_waits;
        press(key_left_shift);
    };
    for (bool manual : {true, false}) {
        for (const Case& c : cases) {
            reset_host();
            g = GameState{};
            g.turn_pause = manual ? 0 : 1;
            g.result_pause = manual ? 0 : 4;
            g.player_hand = c.player;
            g.cpu_hand = c.cpu;
            g.current_number = float(c.current);
            g.move_count = float(c.moves);
            key_waits = 0;
            std::int64_t before = virtual_clock.slept_ms;
            play_turn(g);
            std::string what = std::string(c.what) + (manual ? " (manual)" : " (automatic)");
            EXPECT_EQ(key_waits, manual ? 1 : 0) << what;
            if (!manual) {
                double seconds = std::string(c.what) == "ordinary turn" ? 1 : 4;
                EXPECT_NEAR(double(virtual_clock.slept_ms - before), seconds * 1000, 1) << what;
            }
        }
    }
}

// Level scores go on, past 150 too; once they differ with both past 150, the player's test comes
// first, so a player behind still wins the game.
TEST_F(GameTest, LevelScoresGoOnAndWithBothPast150ThePlayersTestComesFirst) {
    g.player_score = 155;
    g.cpu_score = 155;
    EXPECT_EQ(check_game_end(g), TurnEnd::go_on);
    EXPECT_EQ(g.player_games_won, 0);
    g.player_score = 150;
    g.cpu_score = 155;
    EXPECT_EQ(check_game_end(g), TurnEnd::new_deal);
    EXPECT_EQ(g.new_difference, -5);
    EXPECT_EQ(g.player_games_won, 1);
    // -5 does not enter a table of zeros.
    EXPECT_EQ(std::filesystem::file_size("numhisco.dat"), 0u);
}

} // namespace
