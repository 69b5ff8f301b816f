// Games the pinned-clock program (pinned_time_of_day.cpp) deals from a first tick of the day,
// known to their end: found by playing the core's rules from that tick with every pause answered.
#pragma once
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

struct KnownGame {
    const char* name;
    int first_tick; // NUMBERS_PINNED_CLOCK_TICK
    float player_score, cpu_score;
    bool won() const { return player_score > cpu_score; }
};
inline void PrintTo(const KnownGame& game, std::ostream* out) { *out << game.name; }

inline constexpr KnownGame won_game{"Won", 614311, 150, 69};
inline constexpr KnownGame lost_game{"Lost", 608960, 86, 150};

// A number as the game prints it: a sign place (blank for positive), the digits, a blank after.
inline std::string printed_number(float v) {
    return (v < 0 ? "-" : " ") + std::to_string(int(std::abs(v))) + " ";
}

inline std::string table_row(int k, float difference, float player, float cpu) {
    std::string row = "#" + std::to_string(k) + " - diffrence:" + printed_number(difference) +
                      " player score:" + printed_number(player) + " CPU score:" + printed_number(cpu);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The screen's rows once the game's table is shown, from a folder with no table before: a won
// game's scores at entry 1, and after a lost game's table the key prompt.
inline std::vector<std::string> table_screen_after(const KnownGame& game) {
    std::vector<std::string> rows = {"High Scores"};
    for (int k = 1; k <= 10; ++k)
        rows.push_back(game.won() && k == 1 ? table_row(k, game.player_score - game.cpu_score,
                                                        game.player_score, game.cpu_score)
                                            : table_row(k, 0, 0, 0));
    if (!game.won()) rows.push_back("press any key to continue");
    return rows;
}

// The new file's bytes after the game: a lost game leaves the file it opened empty; a won one
// writes its scores at entry 1 and every entry's difference, the tenth ending at byte 115.
inline std::string table_file_after(const KnownGame& game) {
    if (!game.won()) return "";
    std::string bytes(115, '\0');
    float fields[3] = {game.player_score - game.cpu_score, game.player_score, game.cpu_score};
    std::memcpy(bytes.data() + 3, fields, sizeof fields);
    return bytes;
}
