/*
 * Turns the program's arguments into a CommandLine and builds the texts for help, version and
 * refusal. read_command_line goes over the arguments up to three times: for --help and --version,
 * for the front end's option, and to check what remains against that front end's toolkit lists.
 * Nothing is printed here; the caller acts on the action returned. drop_front_end_option is a
 * separate step that edits argv in place.
 */
#include "core/host/command_line.h"

#include <cstring>

#ifndef NUMBERS_VERSION
// Has to be a string literal, because version_text joins it to its neighbour at compile time.
#define NUMBERS_VERSION "unknown"
#endif

namespace {

// The list ends with a null pointer, and a null list counts as empty.
bool one_of(const char* argument, const char* const* names) {
    for (; names && *names; ++names)
        if (std::strcmp(argument, *names) == 0) return true;
    return false;
}

bool is(const char* argument, const char* name) { return std::strcmp(argument, name) == 0; }

} // namespace

CommandLine read_command_line(int argc, const char* const* argv, const FrontEndEntry* const* entries,
                              int entry_count) {
    CommandLine line;
    // If both options are given, the earlier one decides.
    for (int i = 1; i < argc; ++i)
        if (is(argv[i], "--help") || is(argv[i], "-h")) {
            line.action = CommandLine::Action::help;
            return line;
        } else if (is(argv[i], "--version")) {
            line.action = CommandLine::Action::version;
            return line;
        }
    // The front end first: the toolkit's options are known only once it is.
    bool chosen = false;
    // Repeating one front end's option is accepted; a different one is refused. With --plain
    // --terminal, the refused argument is --terminal. The break leaves only the inner loop, and
    // the changed action ends the outer one.
    for (int i = 1; i < argc && line.action == CommandLine::Action::play; ++i)
        for (int e = 0; e < entry_count; ++e) {
            if (entries[e]->option[0] == 0 || !is(argv[i], entries[e]->option)) continue;
            if (chosen && line.front_end != e) {
                line.action = CommandLine::Action::refuse; // two front ends asked for
                line.refused = argv[i];
                break;
            }
            chosen = true;
            line.front_end = e;
        }
    if (line.action != CommandLine::Action::play) return line;
    // With no option given this is entry 0, so the caller must supply at least one entry.
    const FrontEndEntry& front = *entries[line.front_end];
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (is(a, front.option)) continue;
        // The value is skipped unchecked: for -display NAME, i steps over NAME. When no argument
        // follows, the option falls through to the flag test and is refused unless listed there
        // too.
        if (one_of(a, front.toolkit_options_with_value) && i + 1 < argc) {
            ++i;
        } else if (!one_of(a, front.toolkit_flags)) {
            line.action = CommandLine::Action::refuse;
            line.refused = a;
            return line;
        }
    }
    return line;
}

void drop_front_end_option(int& argc, char** argv, const FrontEndEntry& chosen) {
    if (chosen.option[0] == 0) return;
    // Packs the kept arguments toward the front. kept never passes i, so no argument is
    // overwritten before it is read.
    int kept = 1;
    for (int i = 1; i < argc; ++i)
        if (!is(argv[i], chosen.option)) argv[kept++] = argv[i];
    // The list stays null-terminated. If nothing was dropped this is argv[argc], so the array
    // needs that extra slot.
    argv[kept] = nullptr;
    argc = kept;
}

std::string help_text(const FrontEndEntry* const* entries, int entry_count) {
    std::string choices; // the front ends' options: "--terminal | --plain"
    std::string options;
    std::string toolkit;
    for (int e = 0; e < entry_count; ++e) {
        const FrontEndEntry& f = *entries[e];
        // A front end without an option adds no choice here, but its help lines still appear.
        if (f.option[0] != 0) choices.append(choices.empty() ? "" : " | ").append(f.option);
        options += f.help;
        toolkit += f.toolkit_help;
    }
    std::string usage = "Usage: numbers";
    if (!choices.empty()) usage.append(" [").append(choices).append("]");
    return "numbers: a number game against the computer on an 80 x 25 text screen.\n"
           "\n" +
           usage +
           "\n"
           "       numbers --help | --version\n"
           "\n"
           "Options:\n" +
           options +
           "  --help      show this text and end\n"
           "  --version   show the version and end\n" +
           toolkit +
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

// A second front end's option gets this same wording, quoted as it was typed.
std::string refusal_text(const std::string& argument) {
    std::string s = "numbers: unknown option '";
    s.append(argument).append("'; numbers --help lists the options");
    return s;
}
