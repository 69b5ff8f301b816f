/*
 * Runs the game as an endless loop of deals, each a series of turns that lasts until one reports
 * new_deal. One GameState carries scores, hands and pauses throughout, so the pace is asked before
 * the first deal. A turn stops at the first step that ends the deal; only one that runs to its end
 * draws the next number.
 */
#include "core/console/line_input.h"
#include "core/console/text_screen.h"
#include "core/console/tones.h"
#include "core/game/game_state.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"
#include "core/runtime/program_thread.h"

void run_game() {
    GameState g;
    ask_pace(g);
    for (;;) {
        start_deal(g);
        while (play_turn(g) == TurnEnd::go_on) {
        }
    }
}

void ask_pace(GameState& g) {
    for (;;) {
        clear_screen();
        after_statement(1);
        print_text("numbers--(a)automatic (m)manual", false);
        after_statement(2);
        print_text("? ", false);
        after_statement(3);
        read_line({&g.pace_answer}, true);
        after_statement(4);
        if (host_state.stop_requested.load()) park_program_thread();
        if (g.pace_answer == "a") {
            g.turn_pause = 1;
            g.result_pause = 4;
            after_statement(5);
            return;
        }
        if (g.pace_answer == "m") {
            g.turn_pause = 0;
            g.result_pause = 0;
            after_statement(6);
            return;
        }
        after_statement(7);
    }
}

void play_opening_tones(const GameState& g) {
    if (g.player_score > g.cpu_score) {
        play_tone(200, 2);
        after_statement(10);
        play_tone(600, 1);
        after_statement(11);
    } else if (g.player_score < g.cpu_score) {
        play_tone(600, 2);
        after_statement(10);
        play_tone(200, 1);
        after_statement(11);
    } else {
        play_tone(600, 2);
        after_statement(10);
        // Frequency 0 passes the range check and gives a flat wave: one tick, about 55 ms, of
        // silence between equal tones.
        play_tone(0, 1);
        after_statement(11);
        play_tone(600, 2);
        after_statement(12);
    }
}

void start_deal(GameState& g) {
    play_opening_tones(g);
    // deal_hands fills only slots 0 to 2; uncleared, slots 3 to 5 would keep numbers from the last
    // deal.
    g.player_hand.fill(0);
    after_statement(13);
    g.cpu_hand.fill(0);
    after_statement(14);
    deal_hands(g);
}

// One turn: the player's hand acts, then the CPU's, unless the deal or the game ends on the way.
TurnEnd play_turn(GameState& g) {
    // cpu_turn reads a count of 2 as both hands blocked this turn, so it must restart here.
    g.pass_count = 0;
    after_statement(22);
    g.move_count += 1;
    after_statement(23);
    if (check_game_end(g) == TurnEnd::new_deal) return TurnEnd::new_deal;
    if (player_turn(g) == TurnEnd::new_deal) return TurnEnd::new_deal;
    if (player_win_test(g) == TurnEnd::new_deal) return TurnEnd::new_deal;
    CpuTurnEnd cpu = cpu_turn(g);
    if (cpu == CpuTurnEnd::both_blocked) return TurnEnd::new_deal;
    // A blocked CPU hand has not changed, so cpu_blocked skips the win test.
    if (cpu == CpuTurnEnd::win_test && cpu_win_test(g) == TurnEnd::new_deal) return TurnEnd::new_deal;
    finish_turn(g);
    return TurnEnd::go_on;
}
