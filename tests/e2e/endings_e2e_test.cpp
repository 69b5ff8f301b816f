// Every way the program can end, on every front end, as one table: with the pace question on the
// screen and with an error report open. Each row checks the exit status, the line said on standard
// error, the terminal's modes and screen as they were (stty -a before and after), and the table's
// file as it was. Each window gets an X server of its own, so the rows run side by side.
#include "tmux_driver.h"
#include "x11_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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
    std::string line; // all that standard error says
    int closed = 0;   // the descriptors it starts without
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
           (r.report_open ? "_WithAReport" : "") + closed;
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
    if (row.front == Front::window) {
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

} // namespace
