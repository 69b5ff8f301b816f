// Faults against the real program: close requests at awkward moments, a kill in the middle of a
// high-score update, and a storm of random keys during a game.
#include "x11_driver.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

struct FaultE2E : ::testing::Test {
    fs::path home;
    RunningProgram program;
    Window window = 0;
    void SetUp() override {
        home = fs::temp_directory_path() / ("numbers-fault-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        fs::copy_file(NUMBERS_PATH, home / "numbers");
        fs::copy_file(HOST_PROBE_PATH, home / "host_probe");
    }
    void TearDown() override {
        expect_no_sanitizer_report(program);
        kill_program(program);
        fs::remove_all(home);
    }
    void start(const char* executable, std::vector<std::string> env = {}) {
        env.push_back("ALSOFT_DRIVERS=null");
        program = start_program((home / executable).string(), "/", env);
        window = find_window("Untitled", patience_ms);
        ASSERT_NE(window, 0u);
        move_and_focus(window);
    }
    // Files of the program still open, from /proc.
    int open_high_score_files() {
        int count = 0;
        std::error_code error;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(program.pid) + "/fd", error)) {
            std::error_code link_error;
            if (fs::read_symlink(fd.path(), link_error).filename() == "numhisco.dat") ++count;
        }
        return count;
    }
    void close_and_expect_orderly_end() {
        send_close_request(window);
        // Within a second on a quiet machine (./bench.sh); here only an end is told from a hang.
        ASSERT_TRUE(wait_for_exit(program, patience_ms));
        EXPECT_EQ(program.exit_status, 0);
    }
    void start_manual_game() {
        start("numbers");
        ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
        type_string("m\r");
        ASSERT_TRUE(wait_for_line(window, "press any key to continue", patience_ms));
    }
};

// At a stop of the manual pace nothing blinks and nothing else wakes the window: a shrunk window
// must spring back by itself, not at the next key.
TEST_F(FaultE2E, ShrunkWindowSpringsBackWhereNothingBlinks) {
    start_manual_game();
    for (int round = 0; round < 3; ++round) {
        resize_window(window, 100, 50);
        EXPECT_TRUE(wait_until(
            [&] {
                WindowGeometry g = window_geometry(window);
                return g.width == 640 && g.height == 400;
            },
            patience_ms))
            << "round " << round;
    }
}

// A close request at each kind of moment ends the program in order.
TEST_F(FaultE2E, CloseAtEachKindOfMomentEndsInOrder) {
    struct Case {
        const char* moment;
        std::function<void()> reach;
        bool table_made; // whether the table's file may exist afterwards
    };
    const Case cases[] = {
        {"the pace question, a letter typed but not entered",
         [&] {
             start("numbers");
             ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
             type_string("a");
         },
         false},
        {"a stop of the manual pace", [&] { start_manual_game(); }, true},
        // Each new deal plays tones; the close comes right after keys while they may still sound.
        {"tones playing",
         [&] {
             start_manual_game();
             for (int i = 0; i < 11; ++i) tap_key("Shift_L");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        fs::remove(home / "numhisco.dat");
        c.reach();
        if (HasFatalFailure()) return;
        close_and_expect_orderly_end();
        if (!c.table_made) {
            EXPECT_FALSE(fs::exists(home / "numhisco.dat"));
        }
        kill_program(program);
    }
}

TEST_F(FaultE2E, CloseWhileAnErrorBoxIsOpenEndsAfterTheAnswer) {
    fs::create_directory(home / "numhisco.dat"); // the table's file cannot be opened
    auto started = std::chrono::steady_clock::now();
    start("host_probe", {"NUMBERS_PROBE=show_table"});
    Window box = find_window("Unhandled Error #70", patience_ms);
    ASSERT_NE(box, 0u);
    // Sized by this machine's pace: from the start to the box, many times over.
    int start_to_box_ms =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count());
    send_close_request(window);
    EXPECT_FALSE(wait_for_exit(program, std::max(500, 5 * start_to_box_ms)))
        << "ended before the box was answered";
    // Every failed step reports; answer each until the program gets to the shutdown.
    for (int answered = 0; answered < 40 && !wait_for_exit(program, 100); ++answered) {
        Window next = find_window("Unhandled Error #70", 200);
        if (!next) next = find_window("Unhandled Error #52", 200);
        if (next) {
            move_and_focus(next);
            tap_key("Return");
        }
    }
    ASSERT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
}

TEST_F(FaultE2E, NoFileStaysOpenAfterAHighScoreVisit) {
    start("host_probe", {"NUMBERS_PROBE=show_table"});
    ASSERT_TRUE(wait_for_line(window, "High Scores", patience_ms));
    EXPECT_EQ(open_high_score_files(), 0);
    close_and_expect_orderly_end();
}

TEST_F(FaultE2E, KillDuringHighScoreUpdatesLeavesAReadableFile) {
    std::mt19937 random(42);
    for (int round = 0; round < 5; ++round) {
        start("host_probe", {"NUMBERS_PROBE=high_score_updates"});
        ASSERT_TRUE(wait_for_line(window, "updating", patience_ms));
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 300));
        auto killed = std::chrono::steady_clock::now();
        kill(program.pid, SIGKILL);
        // The kernel tears the process down; a thread stuck in the kernel would show here.
        ASSERT_TRUE(wait_for_exit(program, patience_ms))
            << "round " << round << ": still there after SIGKILL; its threads:\n"
            << describe_threads(program);
        auto took = std::chrono::steady_clock::now() - killed;
        if (took > std::chrono::seconds(2))
            std::fprintf(stderr, "round %d: ended %lld ms after SIGKILL\n", round,
                         (long long)std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        auto size = fs::file_size(home / "numhisco.dat");
        EXPECT_GE(size, 115u);

        start("host_probe", {"NUMBERS_PROBE=show_table"});
        // The table is printed a line at a time: wait for its last line, not its first.
        std::vector<std::string> screen = wait_for_screen(
            window,
            [](const std::vector<std::string>& s) {
                return s[0] == "High Scores" && s[11] == "press any key to continue";
            },
            patience_ms);
        ASSERT_FALSE(screen.empty()) << "round " << round << ": the whole table was never shown";
        EXPECT_EQ(screen[1].rfind("#1 - diffrence: ", 0), 0u);
        EXPECT_GE(fs::file_size(home / "numhisco.dat"), size);
        close_and_expect_orderly_end();
    }
}

// SIGTERM, SIGINT and SIGHUP in the middle of the table's updates: the update under way finishes,
// the program ends in order with 128 + the signal and one line, and every entry holds its own
// difference and scores.
TEST_F(FaultE2E, EndSignalsDuringHighScoreUpdatesLeaveAWholeTable) {
    std::mt19937 random(11);
    const std::string err = (home / "stderr.txt").string();
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        fs::remove(home / "numhisco.dat");
        program = start_program((home / "host_probe").string(), "/",
                                {"ALSOFT_DRIVERS=null", "NUMBERS_PROBE=high_score_updates"}, err);
        ASSERT_TRUE(wait_until(
            [&] { return fs::exists(home / "numhisco.dat") && fs::file_size(home / "numhisco.dat") >= 115; },
            patience_ms));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200)); // a varied moment, not a wait
        kill(program.pid, signal);
        ASSERT_TRUE(wait_for_exit(program, patience_ms)) << describe_threads(program);
        EXPECT_EQ(program.exit_status, 128 + signal);
        std::ifstream said_in(err);
        std::string said((std::istreambuf_iterator<char>(said_in)), {});
        EXPECT_EQ(said, std::string("numbers: ended by SIG") + sigabbrev_np(signal) + "\n");
        std::ifstream in(home / "numhisco.dat", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(bytes.size(), 115u);
        bytes.resize(123, '\0'); // entries not written yet read as zeros
        for (std::size_t k = 0; k < 10; ++k) {
            float d, p, c;
            std::memcpy(&d, bytes.data() + 3 + 12 * k, 4);
            std::memcpy(&p, bytes.data() + 7 + 12 * k, 4);
            std::memcpy(&c, bytes.data() + 11 + 12 * k, 4);
            EXPECT_EQ(d, p - c) << "entry " << k + 1 << " torn: " << d << " " << p << " " << c;
        }
        program = {};
    }
}

// Two copies ending their games together: the second waits for the first to close the table, so it
// reads the first one's entry and both are kept.
TEST_F(FaultE2E, TwoCopiesRecordingTogetherKeepBothEntries) {
    auto copy = [&](const std::string& name, int score, bool held) {
        std::vector<std::string> env = {"ALSOFT_DRIVERS=null", "NUMBERS_PROBE=record_held",
                                        "NUMBERS_PROBE_SCORE=" + std::to_string(score),
                                        "NUMBERS_PROBE_MARK=" + (home / name).string()};
        if (held) env.push_back("NUMBERS_PROBE_HOLD=" + (home / "release").string());
        return start_program((home / "host_probe").string(), "/", env);
    };
    auto marked = [&](const std::string& file) {
        return wait_until([&] { return fs::exists(home / file); }, patience_ms);
    };
    auto started = std::chrono::steady_clock::now();
    program = copy("first", 200, true);
    ASSERT_TRUE(marked("first.read")) << "the first copy never read the table";
    int start_to_read_ms =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count());
    RunningProgram second = copy("second", 180, false);
    ASSERT_TRUE(marked("second.opening"));
    // While the first holds the table between its read and its write, the second cannot finish: it
    // waits up to 5 s for the lock. Watched for as long as the first took to get to its read
    // (within those 5 s); a second copy that took no lock is caught by the bytes below in any case:
    // it writes its entry over a table read before the first wrote.
    EXPECT_FALSE(wait_until([&] { return fs::exists(home / "second.done"); },
                            std::clamp(start_to_read_ms, 1500, 4000)))
        << "the second copy recorded while the first held the table";
    std::ofstream(home / "release").put('x');
    EXPECT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_TRUE(wait_for_exit(second, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
    EXPECT_EQ(second.exit_status, 0);
    expect_no_sanitizer_report(second);
    std::ifstream in(home / "numhisco.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 27u);
    auto field = [&](std::size_t offset) {
        float v = 0;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    // Both entries, in order of difference, each with its own scores.
    EXPECT_EQ(field(3), 100.0f);
    EXPECT_EQ(field(7), 200.0f);
    EXPECT_EQ(field(11), 100.0f);
    EXPECT_EQ(field(15), 80.0f);
    EXPECT_EQ(field(19), 180.0f);
    EXPECT_EQ(field(23), 100.0f);
}

TEST_F(FaultE2E, RandomKeysOnlyChangeThePace) {
    // Caps Lock is among the keys: its lock stays on the server for the tests after this one.
    LocksKept locks;
    start_manual_game();
    // Everything a person might hit, except the keys that end or hold the program on purpose.
    const std::vector<std::string> keys = {
        "a",  "m",    "z",    "1",     "0",     "space",    "Return", "BackSpace", "Tab",       "Escape",
        "Up", "Down", "Left", "Right", "Home",  "End",      "Prior",  "Next",      "Insert",    "Delete",
        "F1", "F5",   "F10",  "F12",   "comma", "quotedbl", "minus",  "Shift_L",   "Control_R", "Caps_Lock"};
    const std::vector<std::string> modifiers = {"Shift_L", "Control_L", "Alt_L"};
    std::mt19937 random(7);
    for (int i = 0; i < 10000; ++i) {
        const std::string& key = keys[random() % keys.size()];
        std::vector<std::string> held;
        // Alt+Return switches the full-screen mode; leave the window as it is.
        if (random() % 8 == 0 && key != "Return") held.push_back(modifiers[random() % modifiers.size()]);
        if (key == "Pause" || (key == "Return" && !held.empty())) continue;
        tap_key(key, held, 2);
        if (i % 1000 == 999) {
            ASSERT_FALSE(wait_for_exit(program, 0)) << "the program ended after " << i << " keys";
            // A new turn or the end of a game clears the page and prints it again; a read in that
            // moment is blank or partial, so wait for the page to settle on a screen the game shows.
            std::vector<std::string> last;
            std::vector<std::string> screen = wait_for_screen(
                window,
                [&](const std::vector<std::string>& s) {
                    last = s;
                    return s[0].rfind("current number in play:", 0) == 0 || s[0] == "High Scores";
                },
                patience_ms);
            EXPECT_FALSE(screen.empty()) << "after " << i << " keys the page settled on: " << last[0];
        }
    }
    close_and_expect_orderly_end();
}

// Alt+Enter's cycle with a window manager that is killed in full screen and started again, and
// with none at all: every step still changes the window, on an X server of the test's own.
TEST(WindowManagerE2E, FullScreenCycleRecoversWhenTheManagerIsKilledAndRestarted) {
    PrivateXServer server = start_private_x_server();
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(use_display(server.name));
    const std::vector<std::string> env = {"DISPLAY=" + server.name, "ALSOFT_DRIVERS=null",
                                          "NUMBERS_PROBE=input"};
    RunningProgram manager, program;
    auto start_manager = [&] {
        manager = start_program("/usr/bin/openbox", "/", {"DISPLAY=" + server.name}, "/dev/null");
        return wait_until(window_manager_running, patience_ms);
    };
    auto size_is = [&](Window w, int width, int height) {
        return wait_until(
            [&] {
                WindowGeometry g = window_geometry(w);
                return g.width == width && g.height == height;
            },
            patience_ms);
    };
    auto cycle = [&](Window w, const char* when) {
        ASSERT_TRUE(keep_focus(w, patience_ms)) << when;
        tap_key("Return", {"Alt_L"});
        EXPECT_TRUE(size_is(w, 1280, 800)) << when << ": into full screen";
        // A manager busy with the full-screen change may have moved the focus: each step's key goes
        // to the window with the focus made sure first.
        for (int press = 2; press <= 5; ++press) {
            ASSERT_TRUE(keep_focus(w, patience_ms)) << when << ": step " << press;
            tap_key("Return", {"Alt_L"});
        }
        EXPECT_TRUE(size_is(w, 640, 400)) << when << ": back to the window";
    };
    ASSERT_TRUE(start_manager()) << "openbox did not start";
    program = start_program(HOST_PROBE_PATH, "/", env);
    Window window = find_window("Untitled", patience_ms);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    ASSERT_TRUE(wait_until([&] { return managed_by_window_manager(window); }, patience_ms));
    cycle(window, "with the manager");

    ASSERT_TRUE(keep_focus(window, patience_ms));
    tap_key("Return", {"Alt_L"});
    EXPECT_TRUE(size_is(window, 1280, 800));
    kill(manager.pid, SIGTERM); // the manager goes while the window is in full screen
    EXPECT_TRUE(wait_for_exit(manager, patience_ms));
    // The window is handed back to the root as the server sees the manager go: keys typed before
    // it is there and has the focus again would go nowhere.
    ASSERT_TRUE(wait_until([&] { return back_on_the_root(window); }, patience_ms));
    ASSERT_TRUE(keep_focus(window, patience_ms));
    for (int press = 2; press <= 5; ++press) tap_key("Return", {"Alt_L"});
    EXPECT_TRUE(size_is(window, 640, 400)) << "back to the window with no manager";
    cycle(window, "with no manager");

    ASSERT_TRUE(start_manager()) << "openbox did not start again";
    ASSERT_TRUE(wait_until([&] { return managed_by_window_manager(window); }, patience_ms));
    EXPECT_TRUE(size_is(window, 640, 400)) << "the restarted manager put the window back in full screen";
    cycle(window, "with the manager started again");

    kill_program(program);
    kill_program(manager);
    leave_display();
    stop_private_x_server(server);
}

} // namespace
