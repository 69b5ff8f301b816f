// Whole games at the manual pace in the real program, started from another folder. The program is
// the one built with its draws' clock in the test's hands (pinned_time_of_day.cpp), so each game
// here is known to its end: one the player wins and one the CPU wins, every run.
#include "x11_driver.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A game as the draws from a first tick of the day deal it (each draw reading the next tick), and
// the scores it ends with: found by playing the core's rules from that tick.
struct KnownGame {
    const char* name;
    int first_tick;
    float player_score, cpu_score;
};

void PrintTo(const KnownGame& game, std::ostream* out) { *out << game.name; }

// A number as the game prints it: a sign place (blank for positive), the digits, a blank after.
std::string printed(float v) { return (v < 0 ? "-" : " ") + std::to_string(int(std::abs(v))) + " "; }

std::string table_row(int k, float difference, float player, float cpu) {
    std::string row = "#" + std::to_string(k) + " - diffrence:" + printed(difference) +
                      " player score:" + printed(player) + " CPU score:" + printed(cpu);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

struct GameE2E : ::testing::TestWithParam<KnownGame> {
    fs::path home, elsewhere;
    RunningProgram program;
    void SetUp() override {
        fs::path base = fs::temp_directory_path() / ("numbers-e2e-" + std::to_string(::getpid()));
        home = base / "game";
        elsewhere = base / "elsewhere";
        fs::remove_all(base);
        fs::create_directories(home);
        fs::create_directories(elsewhere);
        fs::copy_file(NUMBERS_PINNED_CLOCK_PATH, home / "numbers");
    }
    void TearDown() override {
        expect_no_sanitizer_report(program);
        kill_program(program);
        fs::remove_all(home.parent_path());
    }
};

TEST_P(GameE2E, ManualGameEndsInTheHighScoreTableBesideTheProgram) {
    const KnownGame& game = GetParam();
    bool won = game.player_score > game.cpu_score;
    program = start_program(
        (home / "numbers").string(), elsewhere.string(),
        {"ALSOFT_DRIVERS=null", "NUMBERS_PINNED_CLOCK_TICK=" + std::to_string(game.first_tick)});
    Window window = find_window("Untitled", patience_ms);
    ASSERT_NE(window, 0u);
    move_and_focus(window);
    ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
    type_string("M\r"); // not accepted: asked again
    ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
    type_string("m\r");
    ASSERT_TRUE(wait_for_line(window, "your turn", patience_ms));

    // Keys as fast as the pauses take them, until the game's end creates the file beside the
    // program; a won game's table then stays up for 20 seconds, a lost one's until a key.
    const fs::path file = home / "numhisco.dat";
    auto start = std::chrono::steady_clock::now();
    int keys = 0;
    while (!fs::exists(file)) {
        tap_key("Shift_L"); // stores nothing and ends the wait for a key
        ++keys;
        // A sanitizer build plays more slowly, hence the long limit.
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(400)) << "no end of game";
    }

    // The table as the file will hold it: the won game's scores at entry 1 of the new file.
    std::vector<std::string> want = {"High Scores"};
    for (int k = 1; k <= 10; ++k) {
        bool entered = won && k == 1;
        want.push_back(
            entered ? table_row(k, game.player_score - game.cpu_score, game.player_score, game.cpu_score)
                    : table_row(k, 0, 0, 0));
    }
    if (!won) want.push_back("press any key to continue");
    want.resize(25); // the rows below it blank
    // Wait until the frame shows the whole table, not a print half done.
    std::vector<std::string> screen = wait_for_screen(
        window, [&](const std::vector<std::string>& s) { return s == want; }, patience_ms);
    std::cout << "game over after "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s and "
              << keys << " keys\n";
    EXPECT_EQ(screen, want) << "the screen at the end: " << testing::PrintToString(read_screen_text(window));

    // A lost game leaves the file it opened empty; a won one writes its scores at entry 1 and every
    // entry's difference, the ten ending at byte 115.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string want_bytes;
    if (won) {
        want_bytes.assign(115, '\0');
        float fields[3] = {game.player_score - game.cpu_score, game.player_score, game.cpu_score};
        std::memcpy(want_bytes.data() + 3, fields, sizeof fields);
    }
    EXPECT_EQ(bytes, want_bytes);
    EXPECT_FALSE(fs::exists(elsewhere / "numhisco.dat")) << "the file belongs beside the program";

    send_close_request(window);
    EXPECT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(KnownGames, GameE2E,
                         ::testing::Values(KnownGame{"Won", 614311, 150, 69},
                                           KnownGame{"Lost", 608960, 86, 150}),
                         [](const auto& each) { return std::string(each.param.name); });

} // namespace
