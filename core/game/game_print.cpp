// Printing as the game prints: every item placed by the fitting test, numbers followed by a blank,
// and the pause that follows a screen. Every other file of the game prints through these.
#include "core/console/number_text.h"
#include "core/console/pause.h"
#include "core/console/text_screen.h"
#include "core/game/game_state.h"
#include "core/runtime/errors.h"

#include <cmath>

void print_item(const std::string& text) {
    make_fit(text);
    print_text(text, false);
}

void print_number(float value) { print_item(format_single(value) + " "); }

void end_line() { print_text("", true); }

void print_line(const std::string& text) {
    print_item(text);
    end_line();
}

void pause_for(float seconds) { sleep_or_key(std::int32_t(std::nearbyint(seconds))); }

void print_score_lines(const GameState& g, int first_line) {
    print_item("your score:");
    print_number(g.player_score);
    end_line();
    after_statement(first_line);
    print_item("CPU score:");
    print_number(g.cpu_score);
    end_line();
    after_statement(first_line + 1);
    print_line("press any key to continue");
    after_statement(first_line + 2);
}
