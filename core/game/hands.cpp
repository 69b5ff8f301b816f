#include "core/console/random.h"
#include "core/console/text_screen.h"
#include "core/game/game_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"

#include <cmath>

// Reseeds from the clock before every attempt; the low byte of the generator keeps the draws apart.
// With an error pending the clock and the generator both give 0, so the draw gives up with 0 and
// the statement's checkpoint reports the error.
float draw_number() {
    for (;;) {
        if (error_pending()) return 0;
        seed_random(time_of_day());
        float r = next_random();
        float result = std::floor(r * 5.0f);
        if (result != 0) return result;
    }
}

void deal_hands(GameState& g) {
    g.current_number = draw_number();
    after_statement(15);
    for (int slot = 0; slot < 3; ++slot) {
        g.player_hand[std::size_t(slot)] = draw_number();
        after_statement(16 + slot);
    }
    for (int slot = 0; slot < 3; ++slot) {
        g.cpu_hand[std::size_t(slot)] = draw_number();
        after_statement(19 + slot);
    }
}

// The hand rule, the same for both sides: play a copy of the current number, or take a new number
// into the first empty slot, or be blocked when the hand is full.
HandOutcome play_hand(Hand& hand, float current_number) {
    for (float& slot : hand) {
        if (slot == current_number) {
            slot = 0;
            return HandOutcome::played;
        }
    }
    for (float& slot : hand) {
        if (slot == 0) {
            slot = draw_number();
            return HandOutcome::refilled;
        }
    }
    return HandOutcome::blocked;
}

static void print_hand_line(const char* label, const Hand& hand) {
    print_item(label);
    for (float slot : hand) print_number(slot);
    end_line();
}

static void show_turn_screen(const GameState& g) {
    clear_screen();
    after_statement(25);
    print_item("current number in play:");
    print_number(g.current_number);
    end_line();
    after_statement(26);
    print_line("your turn");
    after_statement(27);
    print_hand_line("your numbers:", g.player_hand);
    after_statement(28);
    print_hand_line("CPU numbers:", g.cpu_hand);
    after_statement(29);
    print_item("move count:");
    print_number(g.move_count);
    end_line();
    after_statement(30);
    print_item("player games won:");
    print_number(g.player_games_won);
    end_line();
    after_statement(31);
}

// The move limit: the 54th turn of a deal shows its screen and abandons the deal.
static bool move_limit_reached(GameState& g) {
    after_statement(32);
    if (g.move_count < 54) return false;
    print_line("too many moves");
    after_statement(33);
    g.move_count = 0;
    after_statement(34);
    pause_for(g.result_pause);
    after_statement(35);
    return true;
}

TurnEnd player_turn(GameState& g) {
    show_turn_screen(g);
    if (move_limit_reached(g)) return TurnEnd::new_deal;
    HandOutcome outcome = play_hand(g.player_hand, g.current_number);
    after_statement(36);
    if (outcome == HandOutcome::blocked) {
        print_line("can't play");
        after_statement(37);
        g.pass_count += 1;
        after_statement(38);
    }
    return TurnEnd::go_on;
}

// Both hands blocked in one turn: the deal ends and each side scores 1.
static void both_blocked(GameState& g) {
    g.move_count = 0;
    after_statement(52);
    print_line("both can't play");
    after_statement(53);
    g.player_score += 1;
    after_statement(54);
    g.cpu_score += 1;
    after_statement(55);
    print_score_lines(g, 56);
    pause_for(g.result_pause);
    after_statement(59);
}

CpuTurnEnd cpu_turn(GameState& g) {
    print_line("CPU turn");
    after_statement(47);
    HandOutcome outcome = play_hand(g.cpu_hand, g.current_number);
    after_statement(48);
    if (outcome != HandOutcome::blocked) return CpuTurnEnd::win_test;
    print_line("CPU can't play");
    after_statement(49);
    g.pass_count += 1;
    after_statement(50);
    after_statement(51);
    if (g.pass_count == 2) {
        both_blocked(g);
        return CpuTurnEnd::both_blocked;
    }
    return CpuTurnEnd::cpu_blocked;
}

void finish_turn(GameState& g) {
    print_score_lines(g, 68);
    g.current_number = draw_number();
    after_statement(71);
    pause_for(g.turn_pause);
    after_statement(72);
}
