// The game in a terminal (tmux's), as a player over ssh would have it: the page as text, keys as
// the terminal sends them, boxes over the page, and every kind of end leaving the terminal as it was.
#include "known_games.h"
#include "tmux_driver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int patience_ms = 20000;
constexpr int exit_lost_display_status = 69;
const std::string pace_question = "numbers--(a)automatic (m)manual?";

// A way a player or the system ends the program, and what it ends with.
struct Ending {
    const char* what;
    int signal; // 0: Ctrl+C typed
    int status;
    const char* line;
};
const Ending ctrl_c{"Ctrl+C", 0, 0, ""};
const Ending sigterm{"SIGTERM", SIGTERM, 128 + SIGTERM, "numbers: ended by SIGTERM\n"};
const Ending sigint{"SIGINT", SIGINT, 128 + SIGINT, "numbers: ended by SIGINT\n"};
const Ending sigquit{"SIGQUIT", SIGQUIT, 128 + SIGQUIT, "numbers: ended by SIGQUIT\n"};
const Ending sighup{"SIGHUP", SIGHUP, 128 + SIGHUP, "numbers: ended by SIGHUP\n"};

struct TerminalE2E : ::testing::Test {
    fs::path home;
    TmuxPane pane;
    std::string executable;
    void SetUp() override {
        home = fs::temp_directory_path() / ("numbers-terminal-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        fs::copy_file(NUMBERS_PATH, home / "numbers");
        fs::copy_file(NUMBERS_PINNED_CLOCK_PATH, home / "numbers_pinned_clock");
        fs::copy_file(HOST_PROBE_PATH, home / "host_probe");
    }
    void TearDown() override {
        pid_t pid = program_pid();
        stop_pane(pane); // the wrapper shell goes with its pane
        if (pid > 0) kill(pid, SIGKILL);
        EXPECT_TRUE(remove_until_gone(home.string(), patience_ms));
    }
    // Runs the program in a pane of its own; the wrapper keeps the terminal's modes before and
    // after, and the program's status, in files beside it.
    void start(const std::string& name, std::vector<std::string> env = {}, int columns = 80, int rows = 25) {
        executable = (home / name).string();
        std::string assignments = "ALSOFT_DRIVERS=null LC_ALL=C.UTF-8";
        for (const std::string& e : env) assignments += " " + shell_quote(e);
        std::string command = "cd " + shell_quote(home.string()) + " && stty -a > before.txt; env " +
                              assignments + " " + shell_quote(executable) +
                              " --terminal 2> stderr.txt; echo $? > status.txt; " +
                              "stty -a > after.txt; exec sleep 100000";
        pane = start_pane(home.string(), columns, rows, command);
    }
    pid_t program_pid() const { return pid_t(process_started_as(executable)); }
    // The program's status once it has ended, -1 when it did not end in time.
    int wait_for_status() {
        std::string status;
        wait_for(
            [&] {
                status = read_text_file((home / "after.txt").string()).empty()
                             ? ""
                             : read_text_file((home / "status.txt").string());
                return !status.empty();
            },
            patience_ms);
        return status.empty() ? -1 : std::atoi(status.c_str());
    }
    std::string said() const { return read_text_file((home / "stderr.txt").string()); }
    bool shows(const std::string& line) { return wait_for_screen_line(pane, line, patience_ms); }
    // Ends the program that way, checks its status, its line and the terminal, and clears the round.
    void end_and_expect(const Ending& e) {
        if (e.signal == 0)
            send_keys(pane, "C-c");
        else
            kill(program_pid(), e.signal);
        EXPECT_EQ(wait_for_status(), e.status);
        EXPECT_EQ(said(), e.line);
        expect_terminal_restored();
        stop_pane(pane);
        for (const char* file : {"status.txt", "after.txt", "before.txt"}) fs::remove(home / file);
    }
    // Goes to the manual game's first stop and ends there: Ctrl+C typed, or SIGTERM.
    void end_at_the_first_stop(const std::string& end) {
        ASSERT_TRUE(shows(pace_question));
        send_keys(pane, "m Enter");
        ASSERT_TRUE(shows("press any key to continue"));
        if (end == "Ctrl+C")
            send_keys(pane, "C-c");
        else
            kill(program_pid(), SIGTERM);
    }
    void expect_terminal_restored() {
        EXPECT_EQ(read_text_file((home / "before.txt").string()),
                  read_text_file((home / "after.txt").string()))
            << "stty -a differs after the end";
        EXPECT_EQ(pane_format(pane, "#{cursor_flag},#{alternate_on}"), "1,0")
            << "cursor hidden or still on the alternate screen";
    }
};

TEST_F(TerminalE2E, PaceQuestionAtTheTopLeftInItsColoursWithTheCursorAfterIt) {
    start("numbers", {}, 100, 30); // a larger terminal: the page keeps to its top left
    ASSERT_TRUE(shows(pace_question));
    std::vector<std::string> screen = capture(pane);
    ASSERT_EQ(screen.size(), 30u);
    EXPECT_EQ(screen[0], pace_question);
    for (std::size_t row = 1; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << "row " << row;
    // Light grey on black, in the terminal's own colours 7 and 0.
    EXPECT_EQ(capture_escaped(pane)[0], "\x1b[37m\x1b[40m" + pace_question);
    // The cursor in the cell after "? ", shown, on the alternate screen.
    EXPECT_EQ(pane_format(pane, "#{cursor_x},#{cursor_y},#{cursor_flag},#{alternate_on}"), "33,0,1,1");
}

TEST_F(TerminalE2E, ExactColoursByTwentyFourBitColourWhereTheTerminalSaysItHasThem) {
    start("numbers", {"COLORTERM=truecolor"});
    ASSERT_TRUE(shows(pace_question));
    EXPECT_EQ(capture_escaped(pane)[0], "\x1b[38;2;170;170;170m\x1b[48;2;0;0;0m" + pace_question);
}

TEST_F(TerminalE2E, AnswersOtherThanALowerAOrMAreAskedAgainOnAClearedScreen) {
    start("numbers");
    ASSERT_TRUE(shows(pace_question));
    for (const char* refused : {"A", " a", "M", "x"}) {
        send_text(pane, refused);
        send_keys(pane, "Enter");
        // The answer was taken when the screen shows the question alone again.
        EXPECT_TRUE(wait_for(
            [&] {
                std::vector<std::string> s = capture(pane);
                return s[0] == pace_question && s[1].empty() &&
                       pane_format(pane, "#{cursor_x},#{cursor_y}") == "33,0";
            },
            patience_ms))
            << refused;
    }
    send_keys(pane, "a Enter");
    EXPECT_TRUE(
        wait_for([&] { return capture(pane)[0].rfind("current number in play:", 0) == 0; }, patience_ms));
}

// At 80 x 24, the size most terminals and ssh sessions open at: the game never prints to row 25.
// The game is one known to its end (known_games.h): the CPU's win, its table and its empty file.
TEST_F(TerminalE2E, WholeManualGameAtEightyByTwentyFourEndsInTheHighScoreTable) {
    const KnownGame& game = lost_game;
    start("numbers_pinned_clock", {"NUMBERS_PINNED_CLOCK_TICK=" + std::to_string(game.first_tick)}, 80, 24);
    ASSERT_TRUE(shows(pace_question));
    send_keys(pane, "m Enter");
    ASSERT_TRUE(shows("press any key to continue"));
    fs::path table = home / "numhisco.dat";
    auto begun = std::chrono::steady_clock::now();
    // One key for each stop, sent only once the last one was taken (the screen changed): a key sent
    // ahead of a slow game would reach the table and cut its showing short.
    while (!fs::exists(table)) {
        std::vector<std::string> before = capture(pane);
        if (!before.empty() && before[0] == "High Scores") break;
        send_keys(pane, "x");
        wait_for([&] { return fs::exists(table) || capture(pane) != before; }, patience_ms);
        ASSERT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(400)) << "no end of game";
    }
    std::vector<std::string> want = table_screen_after(game);
    std::vector<std::string> screen;
    EXPECT_TRUE(wait_for(
        [&] {
            screen = capture(pane);
            while (!screen.empty() && screen.back().empty()) screen.pop_back(); // the rows below it blank
            return screen == want;
        },
        patience_ms))
        << "the screen at the end: " << testing::PrintToString(screen);
    EXPECT_EQ(read_text_file(table.string()), table_file_after(game));
    send_keys(pane, "C-c");
    EXPECT_EQ(wait_for_status(), 0);
    expect_terminal_restored();
}

// Stopped (SIGSTOP, which nothing catches) for longer than the end would wait for a loop that makes
// no pass, with an end waiting, then continued: the end goes on in order, the terminal given back
// once and not taken again by the continue. The end comes while stopped, or just before the stop.
TEST_F(TerminalE2E, StoppedLongerThanTheEndsWaitWithAnEndWaitingEndsInOrderOnceContinued) {
    auto stopped = [](pid_t pid) {
        std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
        std::size_t name_end = stat.rfind(')');
        return name_end != std::string::npos && stat.compare(name_end + 1, 3, " T ") == 0;
    };
    for (bool end_first : {false, true}) {
        SCOPED_TRACE(end_first ? "SIGTERM, then at once SIGSTOP" : "SIGSTOP, then SIGTERM while stopped");
        start("numbers");
        ASSERT_TRUE(shows(pace_question));
        send_keys(pane, "m Enter");
        ASSERT_TRUE(shows("press any key to continue"));
        pid_t pid = program_pid();
        ASSERT_GT(pid, 0);
        if (end_first) kill(pid, SIGTERM);
        kill(pid, SIGSTOP);
        ASSERT_TRUE(wait_for([&] { return stopped(pid) || program_pid() != pid; }, patience_ms));
        if (!end_first) kill(pid, SIGTERM);
        // The stop under test: longer than the end's 2 s for a loop that makes no pass at all.
        if (stopped(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        kill(pid, SIGCONT);
        EXPECT_EQ(wait_for_status(), sigterm.status)
            << "no end, or not in order, within " << patience_ms << " ms";
        EXPECT_EQ(said(), sigterm.line);
        expect_terminal_restored();
        stop_pane(pane);
        for (const char* file : {"status.txt", "after.txt", "before.txt", "stderr.txt"})
            fs::remove(home / file);
    }
}

// Each way a terminal player ends the game leaves the terminal's modes, cursor and screen as they were.
TEST_F(TerminalE2E, EveryEndRestoresTheTerminal) {
    for (const Ending& e : {ctrl_c, sigterm, sigint, sigquit, sighup}) {
        SCOPED_TRACE(e.what);
        start("numbers");
        ASSERT_TRUE(shows(pace_question));
        send_keys(pane, "m Enter");
        ASSERT_TRUE(shows("press any key to continue"));
        end_and_expect(e);
    }
}

// The terminal taken away (a dropped ssh connection) ends the program as a lost display does: status
// 69 and its line, not a crash or the default death by SIGHUP. The wrapper outlives the hang-up (its
// trap) to keep the status; the program gets the default disposition, as from any shell.
TEST_F(TerminalE2E, ClosedTerminalEndsTheProgramWithItsStatusAndLine) {
    executable = (home / "numbers").string();
    pane = start_pane(
        home.string(), 80, 25,
        "trap : HUP; cd " + shell_quote(home.string()) + " && ALSOFT_DRIVERS=null LC_ALL=C.UTF-8 " +
            shell_quote(executable) +
            " --terminal 2> stderr.txt; echo $? > status.txt; echo done > after.txt; exec sleep 100000");
    ASSERT_TRUE(shows(pace_question));
    pid_t pid = program_pid();
    ASSERT_GT(pid, 0);
    tmux(pane, "kill-server"); // as a dropped ssh connection takes the terminal away
    pane.socket.clear();
    EXPECT_EQ(wait_for_status(), exit_lost_display_status);
    EXPECT_EQ(said(), "numbers: lost the terminal\n");
}

// Start-up refusals: one line and status 1, before the terminal is touched.
TEST_F(TerminalE2E, StartUpRefusalsSayWhyInOneLine) {
    struct Case {
        const char* what;
        std::string command;
        const char* line;
    };
    std::string run = "ALSOFT_DRIVERS=null " + shell_quote((home / "numbers").string()) + " --terminal";
    const Case cases[] = {
        {"not a terminal", run + " < /dev/null > /dev/null",
         "numbers: --terminal plays in a terminal; standard input and output are not one\n"},
        {"an unknown TERM", "TERM=no-such-terminal " + run,
         "numbers: the terminal type \"no-such-terminal\" is not known here\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        executable = (home / "numbers").string();
        pane =
            start_pane(home.string(), 80, 25,
                       "cd " + shell_quote(home.string()) + " && " + c.command +
                           " 2> stderr.txt; echo $? > status.txt; echo done > after.txt; exec sleep 100000");
        EXPECT_EQ(wait_for_status(), 1);
        EXPECT_EQ(said(), c.line);
        stop_pane(pane);
        for (const char* file : {"status.txt", "after.txt", "stderr.txt"}) fs::remove(home / file);
    }
}

TEST_F(TerminalE2E, TooSmallATerminalShowsTheSizeItNeedsAndTheGameGoesOnWhenResized) {
    start("numbers", {}, 79, 23);
    ASSERT_TRUE(wait_for(
        [&] {
            return capture(pane)[0] == "numbers needs a terminal of 80 x 24 or more; this one is 79 x 23.";
        },
        patience_ms))
        << capture(pane)[0];
    tmux(pane, "resize-window -t 0 -x 40 -y 23"); // the notice wraps to the width there is
    ASSERT_TRUE(wait_for(
        [&] {
            std::vector<std::string> s = capture(pane);
            return s[0] == "numbers needs a terminal of 80 x 24 or" && s[1] == "more; this one is 40 x 23.";
        },
        patience_ms))
        << capture(pane)[0];
    tmux(pane, "resize-window -t 0 -x 80 -y 24");
    ASSERT_TRUE(shows(pace_question));
    send_keys(pane, "m Enter");
    EXPECT_TRUE(shows("press any key to continue"));
}

TEST_F(TerminalE2E, WithoutASoundDeviceItSaysSoOnceAndPlays) {
    start("numbers", {"ALSOFT_DRIVERS=oss"}); // OpenAL Soft with a driver that finds no device
    ASSERT_TRUE(shows(pace_question));
    send_keys(pane, "m Enter");
    ASSERT_TRUE(shows("press any key to continue"));
    for (int i = 0; i < 5; ++i) send_keys(pane, "x");
    ASSERT_TRUE(shows("press any key to continue"));
    EXPECT_EQ(said(), "numbers: no sound device; playing without sound\n");
    send_keys(pane, "C-c");
    EXPECT_EQ(wait_for_status(), 0);
}

// The heartbeat's step count on row 2, or -1 when the row shows none.
int heartbeat_step(const TmuxPane& pane) {
    std::vector<std::string> s = capture(pane);
    return s.size() > 1 && s[1].rfind("step ", 0) == 0 ? std::atoi(s[1].c_str() + 5) : -1;
}

TEST_F(TerminalE2E, CtrlSHoldsAsPauseAndTheResumingKeyIsNotStored) {
    start("host_probe", {"NUMBERS_PROBE=heartbeat"});
    ASSERT_TRUE(wait_for([&] { return heartbeat_step(pane) > 0; }, patience_ms)) << "the heartbeat never ran";
    // This machine's pace: how long ten running steps take, read as the hold will be.
    auto begun = std::chrono::steady_clock::now();
    int from = heartbeat_step(pane);
    ASSERT_TRUE(wait_for([&] { return heartbeat_step(pane) >= from + 10; }, patience_ms));
    auto still = std::max<std::chrono::steady_clock::duration>(
        std::chrono::seconds(1), 5 * (std::chrono::steady_clock::now() - begun));
    send_keys(pane, "C-s");
    // Held: the step stands still for as long as fifty running steps take (at least a second).
    int held = -1;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for(
        [&] {
            int now = heartbeat_step(pane);
            if (now != held) {
                held = now;
                since = std::chrono::steady_clock::now();
            }
            return held >= 0 && std::chrono::steady_clock::now() - since >= still;
        },
        patience_ms))
        << "the program went on while held";
    send_keys(pane, "x");
    ASSERT_TRUE(wait_for([&] { return heartbeat_step(pane) > held + 10; }, patience_ms))
        << "it did not resume";
    EXPECT_EQ(capture(pane)[2], "") << "the resuming key was stored";
    send_keys(pane, "y");
    EXPECT_TRUE(shows("key 121"));
}

TEST_F(TerminalE2E, CriticalErrorShowsItsBoxThenEndsWith70AndTheTerminalRestored) {
    start("host_probe", {"NUMBERS_PROBE=critical"});
    ASSERT_TRUE(shows("press a key for a critical error"));
    send_keys(pane, "x");
    ASSERT_TRUE(wait_for(
        [&] {
            std::vector<std::string> s = capture(pane);
            return std::any_of(s.begin(), s.end(), [](const std::string& l) {
                return l.find("║ Division by zero") != std::string::npos;
            });
        },
        patience_ms));
    send_keys(pane, "Enter");
    EXPECT_EQ(wait_for_status(), 70);
    expect_terminal_restored();
}

struct TerminalBoxE2E : TerminalE2E {
    // A folder where the table's file should be: every file statement reports an error.
    void open_first_box(std::vector<std::string> env = {}) {
        fs::create_directory(home / "numhisco.dat");
        env.push_back("NUMBERS_PROBE=show_table");
        start("host_probe", env);
        ASSERT_TRUE(wait_for([&] { return box_title_row() >= 0; }, patience_ms)) << "no box";
    }
    int box_title_row() {
        std::vector<std::string> s = capture(pane);
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].find(" Unhandled Error #") != std::string::npos) return int(i);
        return -1;
    }
};

TEST_F(TerminalBoxE2E, ErrorBoxShowsTheReportAndYesGoesOnWithThePageRestored) {
    open_first_box();
    std::vector<std::string> s = capture(pane);
    int top = box_title_row();
    EXPECT_NE(s[std::size_t(top)].find("╔"), std::string::npos) << s[std::size_t(top)];
    EXPECT_NE(s[std::size_t(top)].find(" Unhandled Error #70 "), std::string::npos);
    EXPECT_NE(s[std::size_t(top + 1)].find("║ Line:84"), std::string::npos) << s[std::size_t(top + 1)];
    EXPECT_NE(s[std::size_t(top + 2)].find("║ Permission denied"), std::string::npos)
        << s[std::size_t(top + 2)];
    EXPECT_NE(s[std::size_t(top + 3)].find("║ Continue?"), std::string::npos);
    EXPECT_NE(s[std::size_t(top + 5)].find("[ Yes ]   [ No ]"), std::string::npos);
    // Yes to every report the failed statements make, until the table is shown on a page with no
    // trace of a box.
    bool table = wait_for(
        [&] {
            if (box_title_row() >= 0) send_keys(pane, "y");
            std::vector<std::string> now = capture(pane);
            return now[0] == "High Scores" && box_title_row() < 0;
        },
        patience_ms);
    ASSERT_TRUE(table);
    for (const std::string& line : capture(pane)) EXPECT_EQ(line.find("║"), std::string::npos) << line;
}

TEST_F(TerminalBoxE2E, NoEndsTheProgramInOrder) {
    open_first_box();
    send_keys(pane, "n");
    EXPECT_EQ(wait_for_status(), 0);
    expect_terminal_restored();
}

// Nobody may be there to answer a box (a shutdown, a logout, tmux kill-server): an end signal takes
// it as declined and ends as it does without one; Ctrl+C in a box answers No.
TEST_F(TerminalBoxE2E, CtrlCAndEndSignalsWithABoxOpenEndInOrder) {
    for (const Ending& e : {ctrl_c, sigterm, sigint}) {
        SCOPED_TRACE(e.what);
        open_first_box();
        end_and_expect(e);
        fs::remove(home / "numhisco.dat");
    }
}

// A box at 80 x 24 keeps to the rows there are.
TEST_F(TerminalBoxE2E, BoxFitsInTwentyFourRows) {
    fs::create_directory(home / "numhisco.dat");
    start("host_probe", {"NUMBERS_PROBE=show_table"}, 80, 24);
    ASSERT_TRUE(wait_for([&] { return box_title_row() >= 0; }, patience_ms)) << "no box";
    std::vector<std::string> s = capture(pane);
    int top = box_title_row();
    ASSERT_LT(top + 6, 24);
    EXPECT_NE(s[std::size_t(top + 5)].find("[ Yes ]   [ No ]"), std::string::npos);
    EXPECT_NE(s[std::size_t(top + 6)].find("╚"), std::string::npos) << "the bottom edge";
    send_keys(pane, "n");
    EXPECT_EQ(wait_for_status(), 0);
}

TEST_F(TerminalBoxE2E, WithoutAUtf8LocaleTheFrameIsDrawnInAsciiStandIns) {
    open_first_box({"LC_ALL=C"});
    std::string title = capture(pane)[std::size_t(box_title_row())];
    EXPECT_NE(title.find("+= Unhandled Error #70 =+"), std::string::npos) << title;
    EXPECT_EQ(title.find("╔"), std::string::npos);
    send_keys(pane, "n");
    EXPECT_EQ(wait_for_status(), 0);
}

// A terminal without an alternate screen (the Linux console, a vt100): every end clears the page
// and leaves the cursor at the start of a clean line, where the shell goes on.
TEST_F(TerminalE2E, WithoutAnAlternateScreenEveryEndLeavesACleanScreen) {
    for (const char* end : {"Ctrl+C", "SIGTERM"}) {
        SCOPED_TRACE(end);
        start("numbers", {"TERM=linux"});
        end_at_the_first_stop(end);
        if (HasFatalFailure()) return;
        EXPECT_GE(wait_for_status(), 0);
        for (const std::string& line : capture(pane)) EXPECT_EQ(line, "") << "the page was left behind";
        EXPECT_EQ(pane_format(pane, "#{cursor_x},#{cursor_y},#{cursor_flag}"), "0,0,1");
        EXPECT_EQ(read_text_file((home / "before.txt").string()),
                  read_text_file((home / "after.txt").string()));
        stop_pane(pane);
        for (const char* file : {"status.txt", "after.txt", "before.txt"}) fs::remove(home / file);
    }
}

// Leaving the page, the shell goes on where the terminal leaves it. Where the terminal has an
// alternate screen but does not switch to it (GNU screen at Debian's defaults, altscreen off; tmux
// with alternate-screen off) the page stays and the shell goes on below it, not over its rows;
// where the switch works (tmux as it comes) the shell's own screen comes back, its lines and all.
TEST_F(TerminalE2E, LeavingThePageTheShellGoesOnBelowItOrGetsItsScreenBack) {
    enum class Where { gnu_screen, tmux_without_switch, tmux };
    const std::string screens = (home / "screens").string(); // GNU screen's sockets, the test's own
    const std::string session = "numbers-e2e-" + std::to_string(::getpid());
    const std::string in_screen =
        "env SCREENDIR=" + shell_quote(screens) + " HOME=" + shell_quote(home.string());
    struct Case {
        Where where;
        const char* end;
    };
    for (Case c : {Case{Where::gnu_screen, "Ctrl+C"}, Case{Where::gnu_screen, "SIGTERM"},
                   Case{Where::tmux_without_switch, "Ctrl+C"}, Case{Where::tmux_without_switch, "SIGTERM"},
                   Case{Where::tmux, "Ctrl+C"}, Case{Where::tmux, "SIGTERM"}}) {
        const char* where = c.where == Where::gnu_screen            ? "GNU screen"
                            : c.where == Where::tmux_without_switch ? "tmux, alternate-screen off"
                                                                    : "tmux";
        SCOPED_TRACE(std::string(where) + ", " + c.end);
        executable = (home / "numbers").string();
        std::string shell = "echo shell-before; env ALSOFT_DRIVERS=null LC_ALL=C.UTF-8 " +
                            shell_quote(executable) +
                            " --terminal 2> stderr.txt; echo rc=$? > status.txt; echo rc-said; stty -a > "
                            "after.txt; exec sleep 100000";
        std::string command = "cd " + shell_quote(home.string()) + " && ";
        if (c.where == Where::gnu_screen) {
            // No screenrc of the user's: the system's, as Debian installs it.
            fs::create_directories(screens);
            fs::permissions(screens, fs::perms::owner_all, fs::perm_options::replace);
            command += in_screen + " screen -S " + session + " sh -c " + shell_quote(shell);
        } else {
            if (c.where == Where::tmux_without_switch)
                command += "tmux set-option -w alternate-screen off && ";
            command += shell;
        }
        pane = start_pane(home.string(), 80, 30, command);
        end_at_the_first_stop(c.end);
        if (HasFatalFailure()) return;
        std::vector<std::string> rows;
        auto row_of = [&](const std::string& text) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].find(text) != std::string::npos) return int(i);
            return -1;
        };
        ASSERT_TRUE(wait_for(
            [&] {
                rows = capture(pane);
                return row_of("rc-said") >= 0;
            },
            patience_ms));
        std::string shown;
        for (const std::string& row : rows) shown += row + "|\n";
        if (c.where == Where::tmux) {
            EXPECT_EQ(row_of("shell-before"), 0) << "the shell's screen did not come back\n" << shown;
            EXPECT_EQ(row_of("rc-said"), 1) << shown;
            EXPECT_EQ(row_of("move count"), -1) << "the page was left on the shell's screen\n" << shown;
        } else {
            // The page stays after an end signal (Ctrl+C is a key press too: it may move the game on
            // to a cleared screen first).
            if (std::string(c.end) == "SIGTERM") {
                EXPECT_GE(row_of("press any key to continue"), 0) << "this terminal switched screens\n"
                                                                  << shown;
            }
            EXPECT_GE(row_of("rc-said"), 25) << "the shell went on over the page's rows\n" << shown;
        }
        if (c.where == Where::gnu_screen) {
            // The session ends with the test's round, and nothing of it stays running.
            std::system((in_screen + " screen -S " + session + " -X quit >/dev/null 2>&1").c_str());
            EXPECT_TRUE(wait_for([&] { return fs::is_empty(screens); }, patience_ms))
                << "the screen session lives";
        }
        stop_pane(pane);
        for (const char* file : {"status.txt", "after.txt", "stderr.txt"}) fs::remove(home / file);
    }
}

// TERM=dumb (an editor's shell buffer) cannot place the cursor: one line and status 1, and not one
// escape sequence written. script(1) keeps every byte the program writes to the terminal.
TEST_F(TerminalE2E, ATerminalThatCannotPlaceTheCursorIsRefusedBeforeAnyEscape) {
    executable = (home / "numbers").string();
    std::string inner =
        "TERM=dumb ALSOFT_DRIVERS=null " + shell_quote(executable) + " --terminal 2> stderr.txt";
    pane = start_pane(home.string(), 80, 25,
                      "cd " + shell_quote(home.string()) + " && script -q -e -c " + shell_quote(inner) +
                          " typescript.bin; echo $? > status.txt; echo done > after.txt; exec sleep 100000");
    EXPECT_EQ(wait_for_status(), 1);
    EXPECT_EQ(said(), "numbers: the terminal type \"dumb\" cannot place the cursor, which the page needs; "
                      "numbers --plain plays there\n");
    std::string written = read_text_file((home / "typescript.bin").string());
    // script's own first line ("Script started ..."), then what the program wrote: nothing.
    std::size_t header = written.find('\n');
    ASSERT_NE(header, std::string::npos) << written;
    EXPECT_EQ(written.find('\x1b', header), std::string::npos) << written;
}

// Colours off where NO_COLOR asks: the page in the terminal's own colours, boxes in reverse video.
TEST_F(TerminalE2E, NoColorShowsThePageWithoutColours) {
    start("numbers", {"NO_COLOR=1"});
    ASSERT_TRUE(shows(pace_question));
    EXPECT_EQ(capture_escaped(pane)[0], pace_question);
}

// Ctrl+Z, and SIGTSTP from outside, at a shell with job control: the terminal given back as at an
// end (main screen, cursor shown, the same modes), the shell's "Stopped", and fg brings the same page
// back and the game goes on.
TEST_F(TerminalE2E, CtrlZAndSigtstpSuspendAndFgBringsTheSamePageBack) {
    for (const char* how : {"Ctrl+Z", "SIGTSTP"}) {
        SCOPED_TRACE(how);
        executable = (home / "numbers").string();
        pane = start_pane(home.string(), 80, 25,
                          "cd " + shell_quote(home.string()) +
                              " && exec env -i PATH=/usr/bin:/bin HOME=" + shell_quote(home.string()) +
                              " TERM=tmux-256color PS1='$ ' bash --norc --noprofile -i");
        ASSERT_TRUE(shows("$"));
        send_text(pane, "stty -a > before.txt; ALSOFT_DRIVERS=null LC_ALL=C.UTF-8 " +
                            shell_quote(executable) + " --terminal; stty -a > after.txt");
        send_keys(pane, "Enter");
        ASSERT_TRUE(shows(pace_question));
        send_keys(pane, "m Enter");
        ASSERT_TRUE(shows("press any key to continue"));
        std::vector<std::string> page = capture(pane);
        if (std::string(how) == "Ctrl+Z")
            send_keys(pane, "C-z");
        else
            kill(program_pid(), SIGTSTP);
        ASSERT_TRUE(wait_for(
            [&] {
                std::vector<std::string> s = capture(pane);
                return std::any_of(s.begin(), s.end(), [](const std::string& l) {
                    return l.find("Stopped") != std::string::npos;
                });
            },
            patience_ms))
            << "the shell did not report the stop";
        EXPECT_EQ(pane_format(pane, "#{cursor_flag},#{alternate_on}"), "1,0");
        send_text(pane, "stty -a > during.txt");
        send_keys(pane, "Enter");
        ASSERT_TRUE(
            wait_for([&] { return !read_text_file((home / "during.txt").string()).empty(); }, patience_ms));
        EXPECT_EQ(read_text_file((home / "before.txt").string()),
                  read_text_file((home / "during.txt").string()))
            << "the terminal's modes were not given back";
        send_text(pane, "fg");
        send_keys(pane, "Enter");
        ASSERT_TRUE(wait_for([&] { return capture(pane) == page; }, patience_ms)) << "not the same page";
        EXPECT_EQ(pane_format(pane, "#{alternate_on}"), "1");
        send_keys(pane, "x"); // the game goes on where it was
        ASSERT_TRUE(wait_for([&] { return capture(pane) != page; }, patience_ms));
        send_keys(pane, "C-c");
        ASSERT_TRUE(
            wait_for([&] { return !read_text_file((home / "after.txt").string()).empty(); }, patience_ms));
        EXPECT_EQ(read_text_file((home / "before.txt").string()),
                  read_text_file((home / "after.txt").string()));
        stop_pane(pane);
        for (const char* file : {"after.txt", "before.txt", "during.txt"}) fs::remove(home / file);
    }
}

} // namespace
