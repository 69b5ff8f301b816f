#include "tmux_driver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The exit status is dropped, and a command that cannot be started gives the same empty string as
// one that prints nothing.
static std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
        pclose(p);
    }
    return out;
}

std::string tmux(const TmuxPane& pane, const std::string& arguments) {
    return run("tmux -L " + pane.socket + " " + arguments + " 2>/dev/null");
}

// The processes of a session that have not ended (zombies are as gone as a test needs). A session's
// number is not given to another process while any process of the session is left.
static std::vector<int> session_members(int session) {
    std::vector<int> members;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        int pid = std::atoi(it->path().filename().c_str());
        if (pid <= 0) continue;
        std::string stat = read_text_file(it->path().string() + "/stat");
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state, parent, group;
        int sid = 0;
        if (fields >> state >> parent >> group >> sid && sid == session) members.push_back(pid);
    }
    return members;
}

// Panes started and not stopped yet. A test that ends early (a failed assertion) skips its own
// stop_pane; what it left is stopped as the test ends, so that no pane outlives the run.
static std::vector<TmuxPane> panes_open;
namespace {
struct StopsLeftPanes : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        while (!panes_open.empty()) {
            TmuxPane left = panes_open.back();
            panes_open.pop_back();
            stop_pane(left);
        }
    }
};
const bool stops_left_panes = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StopsLeftPanes);
    return true;
}();
} // namespace

TmuxPane start_pane(const std::string& folder, int columns, int rows, const std::string& command) {
    static int count = 0;
    TmuxPane pane{"numbers-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count), folder};
    // A configuration of the test's own: nothing from the machine's, and the terminal type whose
    // description has 256 colours.
    std::string conf = folder + "/tmux.conf";
    std::ofstream(conf) << "set -g default-terminal tmux-256color\nset -g escape-time 10\n"
                           "set -g remain-on-exit on\n";
    run("env -u TMUX tmux -L " + pane.socket + " -f " + shell_quote(conf) + " new-session -d -x " +
        std::to_string(columns) + " -y " + std::to_string(rows) + " " + shell_quote(command) + " 2>&1");
    // tmux starts the pane's shell in a session of its own, which everything the pane runs joins.
    pane.session = std::atoi(pane_format(pane, "#{pane_pid}").c_str());
    panes_open.push_back(pane);
    return pane;
}

void stop_pane(TmuxPane& pane) {
    std::erase_if(panes_open, [&](const TmuxPane& p) { return p.socket == pane.socket; });
    if (!pane.socket.empty()) tmux(pane, "kill-server");
    pane.socket.clear();
    if (pane.session > 0) {
        // What a hang-up does, sent also to what a gone server can no longer reach (a shell that
        // trapped the test's hang-up and sleeps on, a job in a group of its own); then whatever
        // did not end on it.
        for (int pid : session_members(pane.session)) kill(pid, SIGHUP);
        if (!wait_for([&] { return session_members(pane.session).empty(); }, 20000))
            for (int pid : session_members(pane.session)) kill(pid, SIGKILL);
        wait_for([&] { return session_members(pane.session).empty(); }, 20000);
    }
    pane.session = -1;
}

void send_keys(const TmuxPane& pane, const std::string& keys) { tmux(pane, "send-keys -t 0 " + keys); }

// With -l the characters themselves are sent: Enter goes out as five letters, not as the key.
void send_text(const TmuxPane& pane, const std::string& text) {
    tmux(pane, "send-keys -t 0 -l " + shell_quote(text));
}

// Blank lines stay as empty strings, so an index into a captured screen is its row. Only spaces
// are trimmed: an escape sequence at the end of a line keeps the blanks before it.
static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> capture(const TmuxPane& pane) {
    return lines_of(tmux(pane, "capture-pane -p -t 0"));
}

std::vector<std::string> capture_escaped(const TmuxPane& pane) {
    return lines_of(tmux(pane, "capture-pane -p -e -t 0"));
}

std::vector<std::string> capture_history_escaped(const TmuxPane& pane) {
    std::vector<std::string> lines = lines_of(tmux(pane, "capture-pane -p -e -S - -E - -t 0"));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string pane_format(const TmuxPane& pane, const std::string& format) {
    std::string out = tmux(pane, "display-message -p -t 0 " + shell_quote(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// ready() is tried before the clock is looked at, so a timeout of 0 still gives one try.
bool wait_for(const std::function<bool()>& ready, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool wait_for_screen_line(const TmuxPane& pane, const std::string& line, int timeout_ms) {
    return wait_for(
        [&] {
            std::vector<std::string> screen = capture(pane);
            return std::find(screen.begin(), screen.end(), line) != screen.end();
        },
        timeout_ms);
}

// A read that fails part way (a /proc file whose process has just ended: ESRCH) gives what was
// read; a stream's iterator would throw from the middle of a scan of /proc instead.
std::string read_text_file(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) text.append(chunk.data(), n);
    std::fclose(f);
    return text;
}

bool remove_until_gone(const std::string& folder, int timeout_ms) {
    return wait_for(
        [&] {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
            return !std::filesystem::exists(folder);
        },
        timeout_ms);
}

int process_started_as(const std::string& executable) {
    if (executable.empty()) return -1;
    std::error_code error;
    // Processes come and go under the scan; a step that fails ends it rather than throwing.
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        std::string cmdline = read_text_file(it->path().string() + "/cmdline");
        // Each argument in cmdline ends in a NUL; comparing that too keeps /bin/app from matching
        // /bin/app2.
        if (cmdline.compare(0, executable.size() + 1, executable + '\0') == 0)
            return std::atoi(it->path().filename().c_str());
    }
    return -1;
}
