/*
 * Keeps the ten-entry high-score table: reads it from a binary file into g.high_scores, ranks a
 * new result in it and prints it. Rank goes by the difference field; the two scores belong to the
 * same entry. A caller opens the file, reads the differences, may record a result, then reads the
 * scores, shows the table and closes the file. The statement numbers passed along reach
 * after_statement, and an error pending at that moment is reported with that number.
 */
#include "core/console/binary_file.h"
#include "core/console/text_screen.h"
#include "core/game/game_state.h"
#include "core/runtime/errors.h"

namespace {

constexpr int high_score_file = 1;

// 1-based positions of entry k's fields (k from 1): each entry is 12 bytes from offset 3.
std::int64_t difference_position(int k) { return 4 + 12 * (k - 1); }
// Entry 2, for instance, has its difference at 16, this score at 20 and the CPU's at 24; entry 3
// starts at 28.
std::int64_t player_score_position(int k) { return 8 + 12 * (k - 1); }
std::int64_t cpu_score_position(int k) { return 12 + 12 * (k - 1); }

void read_field(std::int64_t position, float& field) {
    read_at(high_score_file, position, describe_bytes(&field, sizeof field));
}

void write_field(std::int64_t position, float& field) {
    write_at(high_score_file, position, describe_bytes(&field, sizeof field));
}

// Statement numbers of the two score writes for the entry replaced, entries 1 to 10.
constexpr int score_write_lines[10] = {478, 472, 464, 457, 450, 443, 436, 429, 422, 416};

const char* const row_labels[10] = {
    "#1 - diffrence:", "#2 - diffrence:", "#3 - diffrence:", "#4 - diffrence:", "#5 - diffrence:",
    "#6 - diffrence:", "#7 - diffrence:", "#8 - diffrence:", "#9 - diffrence:", "#10 - diffrence:"};

} // namespace

void open_high_score_file(int line) {
    open_file(high_score_file_name, high_score_file);
    after_statement(line);
}

void read_differences(GameState& g, int first_line) {
    for (int k = 1; k <= 10; ++k) {
        read_field(difference_position(k), g.high_scores[std::size_t(k - 1)].difference);
        after_statement(first_line + k - 1);
    }
}

// Each entry uses two statement numbers: from 95, entry 1 takes 95 and 96, and entry 10 takes 113
// and 114.
void read_result_scores(GameState& g, int first_line) {
    int line = first_line;
    for (int k = 1; k <= 10; ++k) {
        HighScoreEntry& entry = g.high_scores[std::size_t(k - 1)];
        read_field(player_score_position(k), entry.player_score);
        after_statement(line++);
        read_field(cpu_score_position(k), entry.cpu_score);
        after_statement(line++);
    }
}

// Overwrites the entry the new difference ranks at; nothing below it moves down.
void record_high_score(GameState& g) {
    // The differences must already be in memory, highest first, or the rank found below means
    // nothing.
    HighScoreTable& t = g.high_scores;
    after_statement(413);
    // A result below tenth place changes neither memory nor file; one equal to tenth still gets
    // in.
    if (t[9].difference > g.new_difference) return;
    int r = 1;
    // Going up from entry 9 finds the lowest one still ahead. With 90, 80, 70 on top and less
    // below, a new 75 or 70 stops at k = 2 and takes place 3. With none ahead, r stays 1.
    for (int k = 9; k >= 1; --k) {
        if (t[std::size_t(k - 1)].difference > g.new_difference) {
            r = k + 1;
            break;
        }
    }
    after_statement(414);
    int line = score_write_lines[r - 1];
    // In memory only the difference changes. The scores go straight to the file, so
    // read_result_scores has to run afterwards before the table is shown.
    t[std::size_t(r - 1)].difference = g.new_difference;
    after_statement(line - 1);
    write_field(player_score_position(r), g.player_score);
    after_statement(line);
    write_field(cpu_score_position(r), g.cpu_score);
    after_statement(line + 1);
    for (int k = 1; k <= 10; ++k) {
        write_field(difference_position(k), t[std::size_t(k - 1)].difference);
        after_statement(481 + k);
    }
}

void show_high_scores(const GameState& g, bool with_key_line, int first_line) {
    clear_screen();
    after_statement(first_line);
    print_line("High Scores");
    after_statement(first_line + 1);
    for (int k = 1; k <= 10; ++k) {
        const HighScoreEntry& entry = g.high_scores[std::size_t(k - 1)];
        print_item(row_labels[k - 1]);
        print_number(entry.difference);
        print_item(" player score:");
        print_number(entry.player_score);
        print_item(" CPU score:");
        print_number(entry.cpu_score);
        end_line();
        after_statement(first_line + 1 + k);
    }
    if (with_key_line) {
        print_line("press any key to continue");
        after_statement(first_line + 12);
    }
}

void close_high_score_file(int line) {
    close_file(high_score_file);
    after_statement(line);
}
