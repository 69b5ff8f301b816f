#include "core/host/command_line.h"

#include <cstring>

#ifndef NUMBERS_VERSION
#define NUMBERS_VERSION "unknown"
#endif

namespace {

// FreeGLUT's options: the first two take the next argument as their value.
constexpr const char* toolkit_options_with_value[] = {"-display", "-geometry"};
constexpr const char* toolkit_flags[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};

bool one_of(const char* argument, const auto& names) {
    for (const char* name : names)
        if (std::strcmp(argument, name) == 0) return true;
    return false;
}

} // namespace

CommandLine read_command_line(int argc, const char* const* argv) {
    CommandLine line;
    std::string first_toolkit_option;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            line.action = CommandLine::Action::help;
            line.refused.clear();
            return line;
        }
        if (std::strcmp(a, "--version") == 0) {
            line.action = CommandLine::Action::version;
            line.refused.clear();
            return line;
        }
        if (line.action == CommandLine::Action::refuse) continue; // a later --help still answers
        if (std::strcmp(a, "--terminal") == 0) {
            line.terminal = true;
        } else if (one_of(a, toolkit_options_with_value) && i + 1 < argc) {
            if (first_toolkit_option.empty()) first_toolkit_option = a;
            ++i;
        } else if (one_of(a, toolkit_flags)) {
            if (first_toolkit_option.empty()) first_toolkit_option = a;
        } else {
            line.action = CommandLine::Action::refuse;
            line.refused = a;
        }
    }
    // A terminal has no window for the toolkit's options to shape.
    if (line.action == CommandLine::Action::play && line.terminal && !first_toolkit_option.empty()) {
        line.action = CommandLine::Action::refuse;
        line.refused = first_toolkit_option;
    }
    return line;
}

const char* help_text() {
    return "numbers: a number game against the computer on an 80 x 25 text screen.\n"
           "\n"
           "Usage: numbers [--terminal]\n"
           "       numbers --help | --version\n"
           "\n"
           "Options:\n"
           "  --terminal  play in this terminal instead of a window: no display needed\n"
           "              (over ssh, say); the terminal needs 80 x 24 or more\n"
           "  --help      show this text and end\n"
           "  --version   show the version and end\n"
           "  The window also takes the X toolkit's -display NAME, -geometry WxH+X+Y and -sync.\n"
           "\n"
           "Keys:\n"
           "  a or m, Enter  the pace, asked at start: automatic, or a key at every stop\n"
           "  any key        ends a pause early; at the manual pace it moves the game on\n"
           "  Pause          holds the game; the next key lets it go on (Ctrl+S in a terminal)\n"
           "  Ctrl+Break     ends the program (Ctrl+C in a terminal)\n"
           "  Alt+Enter      steps through the full-screen modes (in a window)\n"
           "  Ctrl+Z         suspends the program (in a terminal; fg brings it back)\n"
           "\n"
           "The high-score table, numhisco.dat, is kept beside the program; an installed\n"
           "program keeps each player's in ${XDG_DATA_HOME:-~/.local/share}/numbers/.\n"
           "The manual page, numbers(6), lists the exit statuses.\n";
}

std::string version_text() { return "numbers " NUMBERS_VERSION; }

std::string refusal_text(const std::string& argument) {
    std::string s = "numbers: unknown option '";
    s.append(argument).append("'; numbers --help lists the options");
    return s;
}
