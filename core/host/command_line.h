// The program's command line: what it asks for, and the texts that answer --help and --version.
// The front ends it may choose between, and their options and help lines, come from their entries.
#pragma once
#include "core/seam/front_end.h"

#include <string>

struct CommandLine {
    enum class Action { play, help, version, refuse };
    Action action = Action::play;
    int front_end = 0;   // the entry chosen: the default, or the one whose option was given
    std::string refused; // the argument not understood, for Action::refuse
};

// Reads the arguments after the program's name. The chosen front end's toolkit options
// (-display NAME, ...) are left for the toolkit; anything else unknown is refused, and so is a
// second front end's option. --help and --version win over the rest wherever they stand, as in
// most programs that answer them before anything else.
CommandLine read_command_line(int argc, const char* const* argv, const FrontEndEntry* const* entries,
                              int entry_count);
// Takes the chosen front end's own option out of argv, so that the toolkit sees only its own.
void drop_front_end_option(int& argc, char** argv, const FrontEndEntry& chosen);

// The answer to --help: what the game is, each front end's options, the keys that matter, where
// the table lives.
std::string help_text(const FrontEndEntry* const* entries, int entry_count);
// The answer to --version: one line.
std::string version_text();
// The one line for a refused argument (without the newline).
std::string refusal_text(const std::string& argument);

// Status for a command line that was not understood (the shells' and BSD's usage status).
constexpr int exit_usage = 2;
