// Whole games at the manual pace in the real program, started from another folder. The program is
// the one built with its draws' clock in the test's hands (pinned_time_of_day.cpp), so each game
// here is known to its end: one the player wins and one the CPU wins, every run.
#include "known_games.h"
#include "x11_driver.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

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

    std::vector<std::string> want = table_screen_after(game);
    want.resize(25); // the rows below it blank
    // Wait until the frame shows the whole table, not a print half done.
    std::vector<std::string> screen = wait_for_screen(
        window, [&](const std::vector<std::string>& s) { return s == want; }, patience_ms);
    std::cout << "game over after "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s and "
              << keys << " keys\n";
    EXPECT_EQ(screen, want) << "the screen at the end: " << testing::PrintToString(read_screen_text(window));

    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, table_file_after(game));
    EXPECT_FALSE(fs::exists(elsewhere / "numhisco.dat")) << "the file belongs beside the program";

    send_close_request(window);
    EXPECT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(KnownGames, GameE2E, ::testing::Values(won_game, lost_game),
                         [](const auto& each) { return std::string(each.param.name); });

} // namespace
