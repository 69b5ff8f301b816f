/*
 * Awards points when a hand runs empty, checks whether a side has reached 150, and plays out the
 * two endings of a game. The tests return TurnEnd::new_deal when a hand or game is over and go_on
 * otherwise, with scores and move count kept in GameState. Both endings open the high-score file,
 * show the table, close the file and only then clear the scores.
 */
#include "core/game/game_state.h"
#include "core/runtime/errors.h"

// Fewer moves earn more. The limits are inclusive and tested from the lowest up: 15 moves give 5,
// 16 give 4, 26 give 3 and 38 give 2.
float win_points(float move_count) {
    if (move_count <= 15) return 5;
    if (move_count <= 25) return 4;
    if (move_count <= 37) return 3;
    return 2;
}

static bool hand_empty(const Hand& hand) {
    for (float slot : hand)
        if (slot != 0) return false;
    return true;
}

TurnEnd player_win_test(GameState& g) {
    after_statement(39);
    if (!hand_empty(g.player_hand)) return TurnEnd::go_on;
    // The points depend on move_count, so they are added before it is cleared for the next hand.
    g.player_score += win_points(g.move_count);
    after_statement(40);
    g.move_count = 0;
    after_statement(41);
    print_line("you win!");
    after_statement(42);
    print_score_lines(g, 43);
    pause_for(g.result_pause);
    after_statement(46);
    return TurnEnd::new_deal;
}

TurnEnd cpu_win_test(GameState& g) {
    after_statement(60);
    if (!hand_empty(g.cpu_hand)) return TurnEnd::go_on;
    print_line("CPU wins");
    after_statement(61);
    g.cpu_score += win_points(g.move_count);
    after_statement(62);
    g.move_count = 0;
    after_statement(63);
    print_score_lines(g, 64);
    pause_for(g.result_pause);
    after_statement(67);
    return TurnEnd::new_deal;
}

// Runs at every turn start; equal scores always go on, and the player's test comes first.
TurnEnd check_game_end(GameState& g) {
    after_statement(73);
    if (g.player_score == g.cpu_score) return TurnEnd::go_on;
    after_statement(74);
    if (g.player_score >= 150) {
        finish_won_game(g);
        return TurnEnd::new_deal;
    }
    after_statement(75);
    if (g.cpu_score >= 150) {
        finish_lost_game(g);
        return TurnEnd::new_deal;
    }
    return TurnEnd::go_on;
}

// player_games_won is left alone. With both scores at 0, check_game_end sees a tie and goes on.
static void reset_game(GameState& g, int first_line) {
    g.move_count = 0;
    after_statement(first_line);
    g.player_score = 0;
    after_statement(first_line + 1);
    g.cpu_score = 0;
    after_statement(first_line + 2);
}

// The lost-game ending: the table is only read and shown.
void finish_lost_game(GameState& g) {
    print_line("You lose the game, sorry.");
    after_statement(83);
    open_high_score_file(84);
    read_differences(g, 85);
    read_result_scores(g, 95);
    show_high_scores(g, true, 115);
    close_high_score_file(128);
    reset_game(g, 129);
    pause_for(20);
    after_statement(132);
}

// The won-game ending: no message, the result goes into the table and the table is shown.
void finish_won_game(GameState& g) {
    open_high_score_file(400);
    g.player_games_won += 1;
    after_statement(401);
    g.new_difference = g.player_score - g.cpu_score;
    after_statement(402);
    read_differences(g, 403);
    // Ranks the result against the differences just read. It writes the new scores only to the
    // file, which is why the scores are read after it.
    record_high_score(g);
    read_result_scores(g, 493);
    show_high_scores(g, false, 513);
    close_high_score_file(525);
    // Must stay behind record_high_score, which takes the entry's scores from g.
    reset_game(g, 526);
    pause_for(20);
    after_statement(529);
}
