// Every way the program can end, on every front end, as one table: with the pace question on the
// screen and with an error report open. Each row checks the exit status, the line said on standard
// error, the terminal's modes and screen as they were (stty -a before and after), and the table's
// file as it was. Each window gets an X server of its own, so the rows run side by side.
#include "tmux_driver.h"
#include "x11_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string pace_question = "numbers--(a)automatic (m)manual?";
const std::string report_title = "Unhandled Error #70"; // the table's file is a folder: it cannot be opened

enum class Front { window, terminal, plain };
enum class End {
    sigterm,
    sigint,
    sighup,
    sigquit,
    sigfpe,       // sent with kill: "Division by zero", answered
    ctrl_break,   // Ctrl+Break in the window, Ctrl+C in a terminal
    closed,       // the window closed, or the terminal hung up (tmux's server killed)
    input_ended,  // plain lines: standard input at its end
    display_lost, // the window: its X server ended
    by_itself,    // nothing done: it ends, or refuses, at once
};

// Descriptors the program is started without, as bits: 1 standard input, 2 output, 4 error.
constexpr int no_input = 1, no_output = 2, no_error = 4;

struct Row {
    Front front;
    End end;
    bool report_open;
    int status;
    std::string line;     // all that standard error says
    int closed = 0;       // the descriptors it starts without
    bool stalled = false; // its output (and the window's standard error) a pipe or terminal nobody reads
};

std::string name_of(const Row& r) {
    const char* fronts[] = {"Window", "Terminal", "Plain"};
    const char* ends[] = {"SIGTERM",   "SIGINT", "SIGHUP",     "SIGQUIT",     "SIGFPE",
                          "CtrlBreak", "Closed", "InputEnded", "DisplayLost", "ByItself"};
    std::string closed;
    if (r.closed) closed = "_Without";
    if (r.closed & no_input) closed += "Input";
    if (r.closed & no_output) closed += "Output";
    if (r.closed & no_error) closed += "Error";
    return std::string(fronts[int(r.front)]) + "_" + ends[int(r.end)] +
           (r.report_open ? "_WithAReport" : "") + closed + (r.stalled ? "_OutputStalled" : "");
}

void PrintTo(const Row& r, std::ostream* os) { *os << name_of(r); }

const std::string ended_by = "numbers: ended by SIG";

// What each front end does at each end; with a report open as with none, but where the report
// changes it (a close waits for the report's answer; the critical box opens over it).
std::vector<Row> table() {
    std::vector<Row> rows;
    for (bool report : {false, true}) {
        for (Front f : {Front::window, Front::terminal, Front::plain}) {
            rows.push_back({f, End::sigterm, report, 128 + SIGTERM, ended_by + "TERM\n"});
            rows.push_back({f, End::sigint, report, 128 + SIGINT, ended_by + "INT\n"});
            rows.push_back({f, End::sighup, report, 128 + SIGHUP, ended_by + "HUP\n"});
            rows.push_back({f, End::sigquit, report, 128 + SIGQUIT, ended_by + "QUIT\n"});
            rows.push_back({f, End::sigfpe, report, 70, ""});
            rows.push_back({f, End::ctrl_break, report, 0, ""});
        }
        rows.push_back({Front::window, End::closed, report, 0, ""});
        rows.push_back(
            {Front::window, End::display_lost, report, 69, "numbers: lost the connection to the display\n"});
        rows.push_back({Front::terminal, End::closed, report, 69, "numbers: lost the terminal\n"});
        rows.push_back({Front::plain, End::closed, report, 69, "numbers: lost the terminal\n"});
        rows.push_back({Front::plain, End::input_ended, report, 0, ""});
    }
    // Started with descriptors closed: none of the program's own takes their numbers, a closed
    // input ends as /dev/null does, a closed output as an output whose reader went away.
    const std::string lost_output = "numbers: lost standard output\n";
    rows.push_back(
        {Front::window, End::sigterm, false, 128 + SIGTERM, ended_by + "TERM\n", no_input | no_output});
    rows.push_back({Front::window, End::sigterm, false, 128 + SIGTERM, "", no_input | no_output | no_error});
    rows.push_back({Front::window, End::closed, false, 0, "", no_input | no_output | no_error});
    rows.push_back({Front::terminal, End::by_itself, false, 1,
                    "numbers: --terminal plays in a terminal; standard input and output are not one\n",
                    no_input});
    rows.push_back({Front::terminal, End::by_itself, false, 69, lost_output, no_output});
    rows.push_back({Front::plain, End::input_ended, false, 0, "", no_input});
    rows.push_back({Front::plain, End::by_itself, false, 69, lost_output, no_output});
    rows.push_back({Front::plain, End::by_itself, false, 69, lost_output, no_input | no_output});
    // Whoever reads the output has stopped reading (a paused pager, a stalled connection): an end
    // signal still ends the program at once, the modes given back, what could not go dropped. The
    // window's line has nowhere to go: its standard error is stalled too.
    rows.push_back({Front::window, End::sigterm, false, 128 + SIGTERM, "", 0, true});
    rows.push_back({Front::terminal, End::sigterm, false, 128 + SIGTERM, ended_by + "TERM\n", 0, true});
    rows.push_back({Front::terminal, End::sighup, false, 128 + SIGHUP, ended_by + "HUP\n", 0, true});
    rows.push_back({Front::plain, End::sigterm, false, 128 + SIGTERM, ended_by + "TERM\n", 0, true});
    rows.push_back({Front::plain, End::sigint, false, 128 + SIGINT, ended_by + "INT\n", 0, true});
    return rows;
}

// A table as a won game leaves it: what must still be there, byte for byte, after any end.
std::string a_table() {
    std::string bytes(123, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 3);
    return bytes;
}

struct Endings : ::testing::TestWithParam<Row> {
    fs::path home;
    std::string executable;
    // The window's.
    PrivateXServer server;
    RunningProgram program;
    Window window = 0;
    // A terminal's.
    TmuxPane pane;

    void SetUp() override {
        home = fs::temp_directory_path() / ("numbers-endings-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        for (const char* path : {NUMBERS_PATH, HOST_PROBE_PATH})
            fs::copy_file(path, home / fs::path(path).filename());
        if (GetParam().report_open)
            fs::create_directory(home / "numhisco.dat");
        else
            std::ofstream(home / "numhisco.dat", std::ios::binary) << a_table();
    }
    void TearDown() override {
        kill_program(stalled);
        if (GetParam().front == Front::window) {
            kill_program(program);
            leave_display();
            stop_private_x_server(server);
        } else {
            pid_t pid = program_pid();
            stop_pane(pane); // and its shell, which a hang-up leaves running
            if (pid > 0) kill(pid, SIGKILL);
        }
        EXPECT_TRUE(remove_until_gone(home.string(), patience_ms));
    }

    // ---- the window
    void start_window() {
        server = start_private_x_server();
        ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
        ASSERT_TRUE(use_display(server.name));
        std::vector<std::string> env = {"DISPLAY=" + server.name, "ALSOFT_DRIVERS=null"};
        if (GetParam().report_open) env.push_back("NUMBERS_PROBE=show_table");
        if (int closed = GetParam().closed) // the shell closes them and becomes the program
            program = start_program("/bin/sh", "/", env, (home / "stderr.txt").string(),
                                    {"-c", "exec \"$0\"" + closings(closed), executable});
        else
            program = start_program(executable, "/", env, (home / "stderr.txt").string());
        window = find_window("Untitled", patience_ms);
        ASSERT_NE(window, 0u);
        move_and_focus(window);
        if (GetParam().report_open)
            ASSERT_NE(find_window(report_title, patience_ms), 0u);
        else
            ASSERT_TRUE(wait_for_line(window, pace_question, patience_ms));
        // What the program was started without is /dev/null now, not one of its own descriptors.
        for (int fd = 0; fd < 3; ++fd) {
            if (!(GetParam().closed & (1 << fd))) continue;
            std::error_code error;
            fs::path target =
                fs::read_symlink("/proc/" + std::to_string(program.pid) + "/fd/" + std::to_string(fd), error);
            EXPECT_EQ(target.string(), "/dev/null") << "descriptor " << fd;
        }
    }
    static std::string closings(int closed) {
        std::string s;
        if (closed & no_input) s += " <&-";
        if (closed & no_output) s += " >&-";
        if (closed & no_error) s += " 2>&-";
        return s;
    }
    void answer_window_box(const std::string& title, const std::string& key) {
        Window box = find_window(title, patience_ms);
        ASSERT_NE(box, 0u) << title;
        move_and_focus(box);
        tap_key(key);
    }
    void end_window(End end) {
        switch (end) {
        case End::sigfpe:
            kill(program.pid, SIGFPE);
            answer_window_box("Critical Error", "Return");
            break;
        case End::ctrl_break:
            if (GetParam().report_open) move_and_focus(find_window(report_title, patience_ms));
            tap_key("Pause", {"Control_L"});
            break;
        case End::closed:
            send_close_request(window);
            // A close waits for the report's answer: No ends the game.
            if (GetParam().report_open) answer_window_box(report_title, "n");
            break;
        case End::display_lost:
            leave_display(); // ours first: the test must not lose a connection of its own
            stop_private_x_server(server);
            break;
        default: kill(program.pid, signal_of(end));
        }
    }

    // ---- a terminal: the program in a pane, the wrapper keeping the modes before and after
    void start_in_pane(const char* option) {
        const Row& row = GetParam();
        std::string env = "ALSOFT_DRIVERS=null LC_ALL=C.UTF-8";
        if (row.report_open) env += " NUMBERS_PROBE=show_table";
        std::string input = row.closed                    ? closings(row.closed)
                            : row.end == End::input_ended ? " < /dev/null"
                                                          : "";
        // A hang-up takes the wrapper's terminal too: it stays to keep the status.
        std::string trap = row.end == End::closed ? "trap : HUP; " : "";
        pane = start_pane(home.string(), 80, 25,
                          trap + "cd " + shell_quote(home.string()) + " && stty -a > before.txt; env " + env +
                              " " + shell_quote(executable) + " " + option + input +
                              " 2> stderr.txt; echo $? > status.txt; stty -a > after.txt 2>/dev/null; "
                              "echo > done.txt; exec sleep 100000");
        // It may be over before anything could be seen.
        if (row.end == End::input_ended || row.end == End::by_itself) return;
        ASSERT_TRUE(screen_shows(row.report_open ? report_title : pace_question));
    }
    bool screen_shows(const std::string& text) {
        return wait_for(
            [&] {
                for (const std::string& line : capture(pane))
                    if (line.find(text) != std::string::npos) return true;
                return false;
            },
            patience_ms);
    }
    pid_t program_pid() const { return pid_t(process_started_as(executable)); }
    void end_in_pane(End end) {
        switch (end) {
        case End::sigfpe:
            kill(program_pid(), SIGFPE);
            ASSERT_TRUE(screen_shows("Division by zero"));
            send_keys(pane, "Enter");
            break;
        case End::ctrl_break: send_keys(pane, "C-c"); break;
        case End::closed:
            tmux(pane, "kill-server"); // as a dropped ssh connection takes the terminal away
            pane.socket.clear();
            break;
        case End::input_ended:
        case End::by_itself: break;
        default: kill(program_pid(), signal_of(end));
        }
    }
    int pane_status() {
        wait_for([&] { return fs::exists(home / "done.txt"); }, patience_ms);
        std::string status = read_text_file((home / "status.txt").string());
        return status.empty() ? -1 : std::atoi(status.c_str());
    }

    // ---- a stalled output: the program on a pipe or a terminal of the test's own, filled up first
    // and never read
    RunningProgram stalled;
    int stalled_fds[3] = {-1, -1, -1};
    ~Endings() override {
        for (int fd : stalled_fds)
            if (fd >= 0) close(fd);
    }
    // A pipe of one page, full: every write to it waits.
    static constexpr int pipe_bytes = 4096;
    static void full_pipe(int fds[2]) {
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        ASSERT_EQ(fcntl(fds[0], F_SETPIPE_SZ, pipe_bytes), pipe_bytes);
        std::string block(pipe_bytes, 'x');
        ASSERT_EQ(write(fds[1], block.data(), block.size()), ssize_t(block.size()));
    }
    static int waiting_bytes(int fd) {
        int n = -1;
        ioctl(fd, FIONREAD, &n);
        return n;
    }
    static bool reads_signals(pid_t pid) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            std::error_code link_error;
            if (fs::read_symlink(entry.path(), link_error).string() == "anon_inode:[signalfd]") return true;
        }
        return false;
    }
    // Runs the row with its output stalled; returns the status. before/after: the terminal's modes.
    int run_stalled(termios& before, termios& after) {
        const Row& row = GetParam();
        std::string err = (home / "stderr.txt").string();
        std::vector<std::string> env = {"ALSOFT_DRIVERS=null", "LC_ALL=C.UTF-8", "TERM=xterm"};
        int in[2], out[2] = {-1, -1}, err_pipe[2] = {-1, -1}, terminal = -1;
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0); // standard input that never ends, never sends
        stalled_fds[0] = in[1];
        if (row.front == Front::window) {
            server = start_private_x_server();
            EXPECT_FALSE(server.name.empty()) << "Xvfb did not start";
            EXPECT_TRUE(use_display(server.name));
            env.push_back("DISPLAY=" + server.name);
            full_pipe(out);
            full_pipe(err_pipe);
            stalled_fds[1] = out[0];
            stalled_fds[2] = err_pipe[0];
        } else if (row.front == Front::plain) {
            full_pipe(out);
            stalled_fds[1] = out[0];
        } else {
            int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            EXPECT_GE(master, 0);
            grantpt(master);
            unlockpt(master);
            stalled_fds[1] = master;
            winsize size{25, 80, 0, 0};
            ioctl(master, TIOCSWINSZ, &size);
            terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_GE(terminal, 0);
            stalled_fds[2] = terminal;
            tcgetattr(terminal, &before);
            // The terminal's screen (the master's side) never read: filled until it takes no more.
            std::string block(256, 'x');
            while (write(terminal, block.data(), block.size()) > 0) {
            }
            while (write(terminal, "x", 1) > 0) { // to the last byte of room
            }
        }
        std::string option = row.front == Front::terminal ? "--terminal" : "--plain";
        std::vector<char*> argv = {const_cast<char*>(executable.c_str())};
        if (row.front != Front::window) argv.push_back(const_cast<char*>(option.c_str()));
        argv.push_back(nullptr);
        std::string terminal_name = row.front == Front::terminal ? ptsname(stalled_fds[1]) : "";
        stalled.pid = fork();
        if (stalled.pid == 0) {
            if (chdir(home.c_str()) != 0) _exit(126);
            int error_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (row.front == Front::terminal) {
                setsid();
                int t = open(terminal_name.c_str(), O_RDWR); // the session's terminal
                dup2(t, 0);
                dup2(t, 1);
                dup2(error_fd, 2);
            } else {
                dup2(in[0], 0);
                dup2(out[1], 1);
                dup2(row.front == Front::window ? err_pipe[1] : error_fd, 2);
            }
            for (const std::string& e : env) putenv(strdup(e.c_str()));
            execv(executable.c_str(), argv.data());
            _exit(127);
        }
        if (out[1] >= 0) close(out[1]);
        if (err_pipe[1] >= 0) close(err_pipe[1]);
        EXPECT_TRUE(wait_for([&] { return reads_signals(stalled.pid); }, patience_ms));
        if (row.front == Front::window) {
            EXPECT_NE(find_window("Untitled", patience_ms), 0u);
        } else {
            // Keys typed are still read while nothing the program writes can go (the page, the
            // prompt, the keys' echo): its loop is not held by the output.
            int typed = row.front == Front::terminal ? stalled_fds[1] : in[1];
            int unread = row.front == Front::terminal ? terminal : in[0];
            for (const char* key : {"x", "y"}) {
                EXPECT_EQ(write(typed, key, 1), 1);
                EXPECT_TRUE(wait_for([&] { return waiting_bytes(unread) == 0; }, patience_ms))
                    << "the key " << key << " was never read";
            }
        }
        kill(stalled.pid, signal_of(row.end));
        EXPECT_TRUE(wait_for_exit(stalled, patience_ms)) << "an end signal waits on the stalled output";
        if (terminal >= 0) tcgetattr(terminal, &after);
        close(in[0]);
        return stalled.exit_status;
    }

    static int signal_of(End end) {
        switch (end) {
        case End::sigterm: return SIGTERM;
        case End::sigint: return SIGINT;
        case End::sighup: return SIGHUP;
        case End::sigquit: return SIGQUIT;
        default: return 0;
        }
    }
};

TEST_P(Endings, StatusLineTerminalAndTable) {
    const Row& row = GetParam();
    executable = (home / (row.report_open ? "host_probe" : "numbers")).string();
    int status = -1;
    if (row.stalled) {
        termios before{}, after{};
        status = run_stalled(before, after);
        if (row.front == Front::terminal) {
            EXPECT_EQ(before.c_lflag, after.c_lflag) << "the terminal's modes not given back";
            EXPECT_EQ(before.c_iflag, after.c_iflag);
            EXPECT_EQ(before.c_oflag, after.c_oflag);
            EXPECT_EQ(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc), 0);
        }
    } else if (row.front == Front::window) {
        start_window();
        if (HasFatalFailure()) return;
        end_window(row.end);
        ASSERT_TRUE(wait_for_exit(program, patience_ms)) << describe_threads(program);
        status = program.exit_status;
    } else {
        start_in_pane(row.front == Front::terminal ? "--terminal" : "--plain");
        if (HasFatalFailure()) return;
        end_in_pane(row.end);
        status = pane_status();
        if (row.end != End::closed) { // a terminal that is gone has no modes to compare
            EXPECT_EQ(read_text_file((home / "before.txt").string()),
                      read_text_file((home / "after.txt").string()))
                << "stty -a differs after the end";
            EXPECT_EQ(pane_format(pane, "#{cursor_flag},#{alternate_on}"), "1,0")
                << "cursor hidden or still on the alternate screen";
        }
    }
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(read_text_file((home / "stderr.txt").string()), row.line);
    if (row.report_open)
        EXPECT_TRUE(fs::is_directory(home / "numhisco.dat"));
    else
        EXPECT_EQ(read_text_file((home / "numhisco.dat").string()), a_table()) << "the table changed";
}

std::string row_name(const ::testing::TestParamInfo<Row>& row) { return name_of(row.param); }

INSTANTIATE_TEST_SUITE_P(EveryFrontEnd, Endings, ::testing::ValuesIn(table()), row_name);

// Standard error a pipe whose reader has already gone (`numbers 2>&1 | true`): the line an end
// signal says cannot go, and the program still ends in order with the signal's status, not
// killed by the broken pipe halfway through its end.
TEST(EndingsWithoutAReader, AnEndSignalEndsInOrderWhenStandardErrorHasNoReader) {
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "the window" : "plain lines");
        fs::path home = fs::temp_directory_path() / ("numbers-no-reader-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        std::ofstream(home / "numhisco.dat", std::ios::binary) << a_table();
        std::string executable = (home / "numbers").string();
        fs::copy_file(NUMBERS_PATH, executable);
        PrivateXServer server;
        std::vector<std::string> env = {"ALSOFT_DRIVERS=null", "LC_ALL=C.UTF-8"};
        if (window) {
            server = start_private_x_server();
            ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
            ASSERT_TRUE(use_display(server.name));
            env.push_back("DISPLAY=" + server.name);
        }
        int in[2], err[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0); // an input that never sends and never ends
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        close(err[0]); // the reader is gone before the program starts
        std::string option = "--plain";
        std::vector<char*> argv = {executable.data()};
        if (!window) argv.push_back(option.data());
        argv.push_back(nullptr);
        RunningProgram program;
        program.pid = fork();
        if (program.pid == 0) {
            if (chdir(home.c_str()) != 0) _exit(126);
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(in[0], 0);
            dup2(null_fd, 1);
            dup2(err[1], 2);
            for (const std::string& e : env) putenv(strdup(e.c_str()));
            execv(executable.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(err[1]);
        // Ready when it reads its end signals (and, in the window, shows its window).
        EXPECT_TRUE(wait_for(
            [&] {
                std::error_code error;
                for (const auto& entry :
                     fs::directory_iterator("/proc/" + std::to_string(program.pid) + "/fd", error)) {
                    std::error_code link_error;
                    if (fs::read_symlink(entry.path(), link_error).string() == "anon_inode:[signalfd]")
                        return true;
                }
                return false;
            },
            patience_ms));
        if (window) {
            EXPECT_NE(find_window("Untitled", patience_ms), 0u);
        }
        kill(program.pid, SIGTERM);
        EXPECT_TRUE(wait_for_exit(program, patience_ms));
        EXPECT_EQ(program.exit_status, 128 + SIGTERM) << "128 + " << program.exit_status - 128;
        EXPECT_EQ(read_text_file((home / "numhisco.dat").string()), a_table()) << "the table changed";
        kill_program(program);
        close(in[1]);
        if (window) {
            leave_display();
            stop_private_x_server(server);
        }
        EXPECT_TRUE(remove_until_gone(home.string(), patience_ms));
    }
}

} // namespace
