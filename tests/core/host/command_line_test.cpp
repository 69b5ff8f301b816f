#include "core/host/command_line.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

CommandLine read(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "numbers");
    return read_command_line(int(arguments.size()), arguments.data());
}

TEST(CommandLine, ArgumentsAsAPersonMeansThem) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<const char*> arguments;
        A action;
        bool terminal;
        const char* refused;
    };
    const Case cases[] = {
        {{}, A::play, false, ""},
        {{"--terminal"}, A::play, true, ""},
        {{"-display", ":1", "-geometry", "+0+0", "-sync"}, A::play, false, ""},
        {{"--help"}, A::help, false, ""},
        {{"-h"}, A::help, false, ""},
        {{"--bogus", "--help"}, A::help, false, ""}, // help wins wherever it stands
        {{"--terminal", "--version"}, A::version, true, ""},
        {{"--bogus"}, A::refuse, false, "--bogus"},
        {{"game.dat"}, A::refuse, false, "game.dat"},
        {{"--terminal", "-iconic"}, A::refuse, true, "-iconic"}, // a window's option without a window
        {{"-display"}, A::refuse, false, "-display"},            // its value missing
        {{"--Terminal"}, A::refuse, false, "--Terminal"},
    };
    for (const Case& c : cases) {
        CommandLine line = read(c.arguments);
        std::string said;
        for (const char* a : c.arguments) said.append(a).append(" ");
        EXPECT_EQ(line.action, c.action) << said;
        EXPECT_EQ(line.terminal, c.terminal) << said;
        EXPECT_EQ(line.refused, c.refused) << said;
    }
}

TEST(CommandLine, RefusalNamesTheArgumentInOneLine) {
    EXPECT_EQ(refusal_text("--bogus"), "numbers: unknown option '--bogus'; numbers --help lists the options");
}

} // namespace
