#include "core/host/command_line.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Three front ends as a build lists them: a default that takes a toolkit's options, and two chosen
// by an option, which take none.
const char* const with_value[] = {"-display", "-geometry", nullptr};
const char* const flags[] = {"-iconic", "-sync", nullptr};
const FrontEndEntry window = {
    "window", "", "", with_value, flags, "  The window takes -display NAME.\n", nullptr, nullptr, nullptr};
const FrontEndEntry terminal = {"terminal", "--terminal", "  --terminal  in this terminal\n",
                                nullptr,    nullptr,      "",
                                nullptr,    nullptr,      nullptr};
const FrontEndEntry plain = {
    "plain", "--plain", "  --plain     as plain lines\n", nullptr, nullptr, "", nullptr, nullptr, nullptr};
// The order matters: the front_end numbers in the cases are indexes into this table, so --plain
// gives 2, and the help lists options in the same order.
const FrontEndEntry* const entries[] = {&window, &terminal, &plain};

CommandLine read(std::vector<const char*> arguments) {
    // Argument 0 is the program's name, so even the empty case passes a count of 1.
    arguments.insert(arguments.begin(), "numbers");
    return read_command_line(int(arguments.size()), arguments.data(), entries, 3);
}

TEST(CommandLine, ArgumentsAsAPersonMeansThem) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<const char*> arguments;
        A action;
        int front_end;
        const char* refused;
    };
    const Case cases[] = {
        {{}, A::play, 0, ""},
        {{"--terminal"}, A::play, 1, ""},
        {{"--plain"}, A::play, 2, ""},
        {{"--plain", "--plain"}, A::play, 2, ""},
        {{"-display", ":1", "-geometry", "+0+0", "-sync"}, A::play, 0, ""},
        {{"--help"}, A::help, 0, ""},
        {{"-h"}, A::help, 0, ""},
        {{"--bogus", "--help"}, A::help, 0, ""},       // help wins wherever it stands
        {{"--bogus", "--version"}, A::version, 0, ""}, // and so does the version
        {{"--terminal", "--version"}, A::version, 0, ""},
        {{"--bogus"}, A::refuse, 0, "--bogus"},
        {{"game.dat"}, A::refuse, 0, "game.dat"},
        {{"--terminal", "-iconic"}, A::refuse, 1, "-iconic"}, // a window's option without a window
        {{"-sync", "--plain"}, A::refuse, 2, "-sync"},        // wherever it stands
        {{"--terminal", "--plain"}, A::refuse, 1, "--plain"}, // two front ends at once
        {{"-display"}, A::refuse, 0, "-display"},             // its value missing
        {{"--Terminal"}, A::refuse, 0, "--Terminal"},
    };
    for (const Case& c : cases) {
        CommandLine line = read(c.arguments);
        std::string said;
        for (const char* a : c.arguments) said.append(a).append(" ");
        EXPECT_EQ(line.action, c.action) << said;
        // Help and version cases put 0 in the front_end column only as a filler, so it is not
        // compared for them.
        if (c.action != A::help && c.action != A::version) {
            EXPECT_EQ(line.front_end, c.front_end) << said;
        }
        EXPECT_EQ(line.refused, c.refused) << said;
    }
}

TEST(CommandLine, TheChosenFrontEndsOptionIsTakenOutForTheToolkit) {
    std::vector<std::string> words = {"numbers", "--plain", "-x", "--plain", "y"};
    std::vector<char*> argv;
    // These pointers reach into the strings of words, so words must not grow or change while argv
    // is in use.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = int(words.size());
    // Both copies of --plain go, so the count falls from 5 to 3, the other words keep their order
    // and the closing null moves down to argv[3].
    drop_front_end_option(argc, argv.data(), plain);
    ASSERT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "-x");
    EXPECT_STREQ(argv[2], "y");
    EXPECT_EQ(argv[3], nullptr);
    drop_front_end_option(argc, argv.data(), window); // the default has no option: nothing goes
    EXPECT_EQ(argc, 3);
}

TEST(CommandLine, HelpListsEveryFrontEndsOptionsFromItsEntry) {
    std::string help = help_text(entries, 3);
    EXPECT_NE(help.find("Usage: numbers [--terminal | --plain]\n"), std::string::npos) << help;
    // One unbroken string, so the find also proves the order: the entries' option lines, then help
    // and version, then the window's closing note.
    const std::string in_order =
        "Options:\n  --terminal  in this terminal\n  --plain     as plain lines\n"
        "  --help      show this text and end\n  --version   show the version and end\n"
        "  The window takes -display NAME.\n";
    EXPECT_NE(help.find(in_order), std::string::npos) << help;
    // With only the default there is no option to choose, so the usage line has no brackets.
    const FrontEndEntry* const alone[] = {&window};
    EXPECT_NE(help_text(alone, 1).find("Usage: numbers\n"), std::string::npos);
}

TEST(CommandLine, RefusalNamesTheArgumentInOneLine) {
    EXPECT_EQ(refusal_text("--bogus"), "numbers: unknown option '--bogus'; numbers --help lists the options");
}

} // namespace
