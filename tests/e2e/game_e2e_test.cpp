// Whole games at the manual pace in the real program, started from another folder.
#include "x11_driver.h"

#include <iostream>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct GameE2E : ::testing::Test {
    fs::path home, elsewhere;
    RunningProgram program;
    void SetUp() override {
        fs::path base = fs::temp_directory_path() / ("numbers-e2e-" + std::to_string(::getpid()));
        home = base / "game";
        elsewhere = base / "elsewhere";
        fs::remove_all(base);
        fs::create_directories(home);
        fs::create_directories(elsewhere);
        fs::copy_file(NUMBERS_PATH, home / "numbers");
    }
    void TearDown() override {
        expect_no_sanitizer_report(program);
        kill_program(program);
        fs::remove_all(home.parent_path());
    }
};

// What a game's end left in the file: whether it is there, its size and when it was last written.
struct FileMark {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const FileMark&) const = default;
};
FileMark mark_of(const fs::path& file) {
    std::error_code error;
    FileMark m;
    m.written = fs::last_write_time(file, error);
    if (error) return m;
    m.exists = true;
    m.size = fs::file_size(file, error);
    return m;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct Entry {
    float difference = 0, player = 0, cpu = 0;
    bool operator==(const Entry&) const = default;
};
// The table's ten entries as the file holds them (zeros where it holds nothing): three bytes, then
// ten of difference, player score and CPU score, four bytes each.
std::vector<Entry> entries_of(const std::string& bytes) {
    std::vector<Entry> out(10);
    auto field = [&](std::size_t at) {
        float v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    for (std::size_t k = 0; k < 10; ++k) out[k] = {field(3 + 12 * k), field(7 + 12 * k), field(11 + 12 * k)};
    return out;
}

// A number as the game prints it: a sign place (blank for positive), the digits, a blank after.
std::string printed(float v) { return (v < 0 ? "-" : " ") + std::to_string(int(std::abs(v))) + " "; }
std::string row_of(std::size_t k, const Entry& e) {
    std::string row = "#" + std::to_string(k + 1) + " - diffrence:" + printed(e.difference) +
                      " player score:" + printed(e.player) + " CPU score:" + printed(e.cpu);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Plays manual games, a key as fast as the pauses take them, until it has seen a game lost and a
// game won, whichever comes first; each end is checked against what the file held before it.
TEST_F(GameE2E, ManualGamesLostAndWonEndInTheHighScoreTableBesideTheProgram) {
    program = start_program((home / "numbers").string(), elsewhere.string(), {"ALSOFT_DRIVERS=null"});
    Window window = find_window("Untitled", patience_ms);
    ASSERT_NE(window, 0u);
    move_and_focus(window);
    ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
    type_string("M\r"); // not accepted: asked again
    ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
    type_string("m\r");
    ASSERT_TRUE(wait_for_line(window, "your turn", patience_ms));

    const fs::path file = home / "numhisco.dat";
    bool seen_lost = false, seen_won = false;
    std::string before; // the file's bytes before this game ("" before the first)
    auto start = std::chrono::steady_clock::now();
    for (int game = 1; !(seen_lost && seen_won); ++game) {
        // Far more games than both ends take: only a game that never ends, or one end that never
        // comes, fails here. A sanitizer build plays more slowly, hence the long limit.
        ASSERT_LE(game, 30) << "30 games without both a lost and a won one";
        // Keys until the game's end writes the file (a won game before its table, a lost one after
        // it; the first end creates it). An end that writes nothing (a lost game while the file is
        // still empty, a win the table does not take) goes by unseen, and the games go on.
        FileMark was = mark_of(file);
        int keys = 0;
        while (mark_of(file) == was) {
            tap_key("Shift_L"); // stores nothing and ends the wait for a key
            ++keys;
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1200)) << "no end of game";
        }
        // A lost game's table ends with a line that waits for a key; a won game's has none, and it
        // stays for its pause and then goes.
        std::vector<std::string> table;
        bool lost = false;
        std::vector<std::string> end = wait_for_screen(
            window,
            [&](const std::vector<std::string>& s) {
                bool whole = s.size() > 10 && s[0] == "High Scores" && s[10].rfind("#10 - diffrence:", 0) == 0;
                if (!whole) return !table.empty(); // the won game's table has gone
                table = s;
                lost = s.size() > 11 && s[11] == "press any key to continue";
                return lost;
            },
            30000 + patience_ms);
        ASSERT_FALSE(end.empty()) << "game " << game << ": the table was not shown whole, or a won game's stayed";
        std::cout << "game " << game << " " << (lost ? "lost" : "won") << " after "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s and "
                  << keys << " keys\n";
        std::string after = bytes_of(file);
        std::vector<Entry> was_held = entries_of(before), held = entries_of(after);
        EXPECT_FALSE(fs::exists(elsewhere / "numhisco.dat")) << "the file belongs beside the program";
        if (lost) {
            seen_lost = true;
            EXPECT_EQ(after, before) << "a lost game only reads the table";
        } else {
            seen_won = true;
            // The win takes the place of the entry above which the next one beats it, or none.
            std::vector<std::size_t> changed;
            for (std::size_t k = 0; k < 10; ++k)
                if (!(held[k] == was_held[k])) changed.push_back(k);
            ASSERT_LE(changed.size(), 1u);
            if (!changed.empty()) {
                ASSERT_EQ(after.size(), 115u);
                EXPECT_EQ(after.substr(0, 3), std::string(3, '\0'));
                const Entry& won = held[changed[0]];
                EXPECT_EQ(won.difference, won.player - won.cpu);
                EXPECT_GE(won.player, 150);
                EXPECT_LE(was_held[changed[0]].difference, won.difference);
                if (changed[0] > 0) {
                    EXPECT_GT(held[changed[0] - 1].difference, won.difference);
                }
            }
        }
        // The table on the screen is the file's, row by row.
        for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(table[k + 1], row_of(k, held[k])) << "game " << game;
        before = after;
    }
    send_close_request(window);
    EXPECT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
}

} // namespace
