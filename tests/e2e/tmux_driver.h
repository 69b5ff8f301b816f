// Drives a program in a terminal of tmux's, as a person at a terminal would: starts it in a pane
// of a given size, types with send-keys, reads the screen with capture-pane.
#pragma once
#include <functional>
#include <string>
#include <vector>

// A tmux server of the test's own (its own socket), with one pane running a command.
struct TmuxPane {
    std::string socket; // tmux -L name
    std::string folder; // scratch folder for the wrapper's files
    // The pane's session (its shell's number), so that stop_pane ends what runs there: a shell that
    // outlived its terminal (a test's hang-up) would otherwise stay behind the run.
    int session = -1;
};

// Quoted for sh.
std::string shell_quote(const std::string& s);
// Starts a server of its own with one pane of columns x rows running command under sh.
TmuxPane start_pane(const std::string& folder, int columns, int rows, const std::string& command);
// Ends the server and the pane's shell with whatever it runs (a wrapper's last sleep, a program
// left running), also when the test has already killed the server.
void stop_pane(TmuxPane& pane);
// Runs tmux with the pane's socket; returns what it printed.
std::string tmux(const TmuxPane& pane, const std::string& arguments);
// Keys as tmux names them ("m", "Enter", "C-c"), or text with -l.
void send_keys(const TmuxPane& pane, const std::string& keys);
void send_text(const TmuxPane& pane, const std::string& text);
// The screen's lines, trailing blanks removed; with escapes: as capture-pane -e gives them.
std::vector<std::string> capture(const TmuxPane& pane);
std::vector<std::string> capture_escaped(const TmuxPane& pane);
// Everything the pane has shown, its history first, with escapes; empty lines at the end removed.
std::vector<std::string> capture_history_escaped(const TmuxPane& pane);
// A tmux format of the pane (#{cursor_x}, #{alternate_on}, ...).
std::string pane_format(const TmuxPane& pane, const std::string& format);

// Polls until ready() holds or the timeout passes on the clock.
bool wait_for(const std::function<bool()>& ready, int timeout_ms);
// Polls until the screen shows the line somewhere.
bool wait_for_screen_line(const TmuxPane& pane, const std::string& line, int timeout_ms);
std::string read_text_file(const std::string& path);
// The process started as that path (its first argument), found in /proc; -1 when none runs.
int process_started_as(const std::string& executable);
// Removes the folder until it stays gone: a shell in a pane may still write its last files (its
// history, a status) as it ends. False when it was still there at the timeout.
bool remove_until_gone(const std::string& folder, int timeout_ms);
