// The X server goes away under the running program: it must end at once with its own status and
// one line, never hang or crash, and leave the high-score file as it was. Each round runs on an X
// server of its own, so ending it leaves the suite's server alone.
#include "x11_driver.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int exit_lost_display = 69;
const std::string lost_line = "numbers: lost the connection to the display";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table with one entry, so that a torn or truncated file would show.
std::string sample_table() {
    std::string bytes(123, '\0');
    const float entry[3] = {12.0f, 152.0f, 140.0f};
    std::memcpy(bytes.data() + 3, entry, sizeof entry);
    return bytes;
}

struct DisplayLossE2E : ::testing::Test {
    fs::path home;
    PrivateXServer server;
    RunningProgram program;
    Window window = 0;

    void SetUp() override {
        home = fs::temp_directory_path() / ("numbers-lost-display-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        fs::copy_file(NUMBERS_PATH, home / "numbers");
        fs::copy_file(HOST_PROBE_PATH, home / "host_probe");
    }
    void TearDown() override {
        end_round_cleanly();
        fs::remove_all(home);
    }
    void end_round_cleanly() {
        kill_program(program);
        leave_display();
        stop_private_x_server(server);
    }
    // Starts a fresh X server and the program on it, and waits for its window.
    void start(const char* executable, std::vector<std::string> env = {}) {
        server = start_private_x_server();
        ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
        ASSERT_TRUE(use_display(server.name));
        env.push_back("DISPLAY=" + server.name);
        env.push_back("ALSOFT_DRIVERS=null");
        program = start_program((home / executable).string(), "/", env, (home / "stderr.txt").string());
        window = find_window("Untitled", patience_ms);
        ASSERT_NE(window, 0u);
        move_and_focus(window);
    }
    // Takes the X server away and checks how the program ended.
    void lose_display_and_expect_clean_end(const std::string& round) {
        leave_display(); // ours first: the test process must not lose a connection of its own
        auto before = std::chrono::steady_clock::now();
        stop_private_x_server(server);
        // How quickly it ends on a quiet machine is a figure in ./bench.sh; here a hang fails.
        bool ended = wait_for_exit(program, patience_ms);
        auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
        ASSERT_TRUE(ended) << round << ": still running " << patience_ms / 1000
                           << " s after the X server ended; its threads:\n"
                           << describe_threads(program);
        if (took.count() > 2000)
            std::fprintf(stderr, "%s: ended %lld ms after the X server\n", round.c_str(),
                         (long long)took.count());
        EXPECT_EQ(program.exit_status, exit_lost_display)
            << round << " (ended after " << took.count() << " ms)";
        std::string said = read_file(home / "stderr.txt");
        EXPECT_NE(said.find(lost_line), std::string::npos) << round << ": standard error said: " << said;
        expect_no_sanitizer_report(program);
    }
    void start_manual_game() {
        start("numbers");
        ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
        type_string("m\r");
        ASSERT_TRUE(wait_for_line(window, "press any key to continue", patience_ms));
    }
};

// The display lost at each kind of moment: status 69 and its line, and a table on disk unchanged.
TEST_F(DisplayLossE2E, AtEachKindOfMoment) {
    struct Case {
        const char* moment;
        std::function<void()> reach;
        bool table_is_a_folder; // every file statement fails: the error box is open
    };
    const Case cases[] = {
        {"the pace question",
         [&] {
             start("numbers");
             ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
         },
         false},
        {"an error box open",
         [&] {
             start("host_probe", {"NUMBERS_PROBE=show_table"});
             ASSERT_NE(find_window("Unhandled Error #70", patience_ms), 0u);
         },
         true},
        // Every new deal queues its tones; a few quick keys reach the next deals while they sound.
        {"tones playing",
         [&] {
             start_manual_game();
             for (int k = 0; k < 8; ++k) tap_key("Shift_L", {}, 5);
         },
         false},
    };
    fs::path table = home / "numhisco.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        fs::remove_all(table);
        if (c.table_is_a_folder)
            fs::create_directory(table);
        else
            std::ofstream(table, std::ios::binary) << sample_table();
        c.reach();
        if (HasFatalFailure()) return;
        lose_display_and_expect_clean_end(c.moment);
        if (!c.table_is_a_folder) {
            EXPECT_EQ(read_file(table), sample_table());
        }
        end_round_cleanly();
        program = {};
    }
}

// Several threads use the display at once (the window's, the lock-key reads, the renderer's
// swaps), so the loss is met at varied moments of a game, key presses and repaints among them.
TEST_F(DisplayLossE2E, MidGameAtTheManualPaceRepeatedly) {
    fs::path table = home / "numhisco.dat";
    std::mt19937 random(13);
    for (int round = 0; round < 20; ++round) {
        std::ofstream(table, std::ios::binary) << sample_table();
        start_manual_game();
        if (HasFatalFailure()) return;
        int keys = int(random() % 6);
        for (int k = 0; k < keys; ++k) tap_key("Shift_L", {}, 5);
        // A varied moment, not a wait for a result: the loss may come anywhere in the turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 120));
        lose_display_and_expect_clean_end("round " + std::to_string(round));
        EXPECT_EQ(read_file(table), sample_table()) << "round " << round;
        end_round_cleanly();
        program = {};
    }
}

// -display NAME names the display for everything the program opens: with DISPLAY unset, an error
// report is a box on that display, not a line on standard error with the game going on unanswered.
TEST_F(DisplayLossE2E, TheBoxesOpenOnTheDisplayTheCommandLineNames) {
    fs::create_directory(home / "numhisco.dat"); // the table cannot be opened: a report
    server = start_private_x_server();
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(use_display(server.name));
    program = start_program((home / "host_probe").string(), "/",
                            {"DISPLAY", "ALSOFT_DRIVERS=null", "NUMBERS_PROBE=show_table"},
                            (home / "stderr.txt").string(), {"-display", server.name});
    Window box = find_window("Unhandled Error #70", patience_ms);
    ASSERT_NE(box, 0u) << "no box on the display named; standard error said: "
                       << read_file(home / "stderr.txt");
    move_and_focus(box);
    tap_key("n");
    ASSERT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
    EXPECT_EQ(read_file(home / "stderr.txt"), "");
}

} // namespace
