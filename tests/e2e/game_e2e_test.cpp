// A whole game at the manual pace in the real program, started from another folder.
#include "x11_driver.h"

#include <iostream>

#include <chrono>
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
    static float field(const std::string& bytes, std::size_t offset) {
        float v = 0;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
};

TEST_F(GameE2E, ManualGameEndsInTheHighScoreTableBesideTheProgram) {
    program = start_program((home / "numbers").string(), elsewhere.string(), {"ALSOFT_DRIVERS=null"});
    Window window = find_window("Untitled", patience_ms);
    ASSERT_NE(window, 0u);
    move_and_focus(window);
    ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
    type_string("M\r"); // not accepted: asked again
    ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
    type_string("m\r");
    ASSERT_TRUE(wait_for_line(window, "your turn", patience_ms));

    // Keys as fast as the pauses take them, until the end of the first game creates the file beside
    // the program; the table then stays up for 20 seconds, since no key ends the pause.
    auto start = std::chrono::steady_clock::now();
    int keys = 0;
    while (!fs::exists(home / "numhisco.dat")) {
        tap_key("Shift_L"); // stores nothing and ends the wait for a key
        ++keys;
        // A sanitizer build plays more slowly, hence the long limit.
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(400)) << "no end of game";
    }
    // A lost game leaves the file empty and ends the table with the key prompt; wait until the frame
    // shows the whole table, not a print half done.
    bool file_empty = fs::file_size(home / "numhisco.dat") == 0;
    std::vector<std::string> screen = wait_for_screen(
        window,
        [&](const std::vector<std::string>& s) {
            return s.size() > 11 && s[0] == "High Scores" && s[10].rfind("#10 - diffrence: ", 0) == 0 &&
                   (!file_empty || s[11] == "press any key to continue");
        },
        patience_ms);
    ASSERT_FALSE(screen.empty()) << "the high-score table was not shown whole";
    std::cout << "game over after "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s and "
              << keys << " keys\n";
    ASSERT_EQ(screen[0], "High Scores");
    bool lost = screen[11] == "press any key to continue";

    std::ifstream in(home / "numhisco.dat", std::ios::binary);
    ASSERT_TRUE(in.good()) << "the file belongs beside the program";
    EXPECT_FALSE(fs::exists(elsewhere / "numhisco.dat"));
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (lost) {
        EXPECT_EQ(bytes.size(), 0u);
        EXPECT_EQ(screen[1], "#1 - diffrence: 0  player score: 0  CPU score: 0");
    } else {
        ASSERT_EQ(bytes.size(), 115u);
        EXPECT_EQ(bytes.substr(0, 3), std::string(3, '\0'));
        float difference = field(bytes, 3), player = field(bytes, 7), cpu = field(bytes, 11);
        EXPECT_EQ(difference, player - cpu);
        EXPECT_GE(player, 150);
        EXPECT_EQ(screen[1], "#1 - diffrence: " + std::to_string(int(difference)) + "  player score: " +
                                 std::to_string(int(player)) + "  CPU score: " + std::to_string(int(cpu)));
        for (std::size_t k = 1; k < 10; ++k) EXPECT_EQ(field(bytes, 3 + 12 * k), 0.0f);
    }
    send_close_request(window);
    EXPECT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
}

} // namespace
