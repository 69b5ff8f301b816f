// The program's command line: what it asks for, and the texts that answer --help and --version.
// The desktop and the terminal share it; the page has no command line.
#pragma once
#include <string>

struct CommandLine {
    enum class Action { play, help, version, refuse };
    Action action = Action::play;
    bool terminal = false; // --terminal: play in the terminal instead of a window
    std::string refused;   // the argument not understood, for Action::refuse
};

// Reads the arguments after the program's name. The window toolkit's own options (-display NAME,
// -geometry WxH+X+Y, -sync, ...) are left for it where a window is played in; anything else unknown
// is refused. --help and --version win over the rest, as in most programs.
CommandLine read_command_line(int argc, const char* const* argv);

// The answer to --help: what the game is, its options, the keys that matter, where the table lives.
const char* help_text();
// The answer to --version: one line.
std::string version_text();
// The one line for a refused argument (without the newline).
std::string refusal_text(const std::string& argument);

// Status for a command line that was not understood (the shells' and BSD's usage status).
constexpr int exit_usage = 2;
