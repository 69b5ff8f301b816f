// Every variable of the game, and the operations that play it.
#pragma once
#include "core/seam/facts.h"

#include <array>
#include <string>

struct HighScoreEntry {
    float difference = 0;
    float player_score = 0;
    float cpu_score = 0;
};

using HighScoreTable = std::array<HighScoreEntry, 10>; // entry 1 first

using Hand = std::array<float, 6>; // 0 empty, else 1 to 4

struct GameState {
    std::string pace_answer;
    float turn_pause = 0;
    float result_pause = 0;
    float player_score = 0;
    float cpu_score = 0;
    Hand player_hand{};
    Hand cpu_hand{};
    float current_number = 0;
    float pass_count = 0;
    float move_count = 0;
    float player_games_won = 0;
    HighScoreTable high_scores{};
    float new_difference = 0;
};

enum class HandOutcome { played, blocked, refilled };
enum class TurnEnd { go_on, new_deal };

// game_flow
void run_game();
void ask_pace(GameState& g);
void start_deal(GameState& g);
void play_opening_tones(const GameState& g);
TurnEnd play_turn(GameState& g);

// hands
float draw_number();
void deal_hands(GameState& g);
HandOutcome play_hand(Hand& hand, float current_number);
TurnEnd player_turn(GameState& g);
enum class CpuTurnEnd { win_test, cpu_blocked, both_blocked };
CpuTurnEnd cpu_turn(GameState& g);
void finish_turn(GameState& g);

// scoring
float win_points(float move_count);
TurnEnd player_win_test(GameState& g);
TurnEnd cpu_win_test(GameState& g);
TurnEnd check_game_end(GameState& g);
void finish_lost_game(GameState& g);
void finish_won_game(GameState& g);

// high_score_table
// The table's file, in the data folder.
constexpr const char* high_score_file_name = table_file_name;
void open_high_score_file(int line);
void read_differences(GameState& g, int first_line);
void read_result_scores(GameState& g, int first_line);
void record_high_score(GameState& g);
void show_high_scores(const GameState& g, bool with_key_line, int first_line);
void close_high_score_file(int line);

// Printing as the game prints: every item placed by the fitting test, numbers followed by a blank.
void print_item(const std::string& text);
void print_number(float value);
void end_line();
void print_line(const std::string& text); // one item and a line end
// "your score:", "CPU score:" and "press any key to continue", at statements first_line to first_line + 2.
void print_score_lines(const GameState& g, int first_line);
void pause_for(float seconds);
