// Start-up failures end at once, every time, with their status and one line on standard error.
#include "x11_driver.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const std::string numbers = NUMBERS_PATH;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Failure {
    const char* what;
    std::vector<std::string> environment;
    int status;
    const char* line_starts;
};

// Twenty starts of each: a hang (the exit handlers of a library's own way out waiting on our
// threads) shows as a start that does not end; a second line as a library's own message.
void expect_every_start_fails(const Failure& f) {
    std::string err =
        std::filesystem::temp_directory_path() / ("numbers-start-" + std::to_string(::getpid()));
    for (int round = 0; round < 20; ++round) {
        RunningProgram p = start_program(numbers, "/", f.environment, err);
        ASSERT_TRUE(wait_for_exit(p, patience_ms)) << f.what << ", round " << round << ": still running\n"
                                                   << describe_threads(p);
        EXPECT_EQ(p.exit_status, f.status) << f.what << ", round " << round;
        std::string said = read_file(err);
        EXPECT_EQ(said.find(f.line_starts), 0u) << f.what << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << f.what << ": " << said;
        if (testing::Test::HasFailure()) break;
    }
    std::filesystem::remove(err);
}

TEST(StartupE2E, NoDisplayEndsWithStatusOneAndOneLine) {
    expect_every_start_fails(
        {"DISPLAY unset",
         {"DISPLAY=", "ALSOFT_DRIVERS=null"},
         1,
         "numbers: failed to open display ''; numbers --terminal plays in this terminal"});
}

struct Answer {
    int status;
    std::string out, err;
};

// The program run with arguments and no display, the way a person types it at a shell.
Answer run_with(const std::string& arguments) {
    std::string base =
        std::filesystem::temp_directory_path() / ("numbers-args-" + std::to_string(::getpid()));
    int status = std::system(("DISPLAY= ALSOFT_DRIVERS=oss " + numbers + " " + arguments + " > " + base +
                              ".out 2> " + base + ".err < /dev/null")
                                 .c_str());
    Answer a{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(base + ".out"),
             read_file(base + ".err")};
    std::filesystem::remove(base + ".out");
    std::filesystem::remove(base + ".err");
    return a;
}

// --help and --version answer on standard output and start nothing (no display, no sound needed);
// an option not understood is named in one line with status 2.
TEST(StartupE2E, CommandLineHelpVersionAndRefusals) {
    Answer help = run_with("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("numbers: a number game", 0), 0u) << help.out;
    for (const char* must : {"--terminal", "--version", "Ctrl+Break", "Ctrl+Z", "numhisco.dat"})
        EXPECT_NE(help.out.find(must), std::string::npos) << must;
    EXPECT_EQ(help.err, "");

    Answer version = run_with("--terminal --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("numbers ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;

    struct Refused {
        const char* arguments;
        const char* line;
    };
    const Refused refused[] = {
        {"--frobnicate", "numbers: unknown option '--frobnicate'; numbers --help lists the options\n"},
        {"--terminal extra", "numbers: unknown option 'extra'; numbers --help lists the options\n"},
        {"--terminal -display :0", "numbers: unknown option '-display'; numbers --help lists the options\n"},
    };
    for (const Refused& r : refused) {
        Answer a = run_with(r.arguments);
        EXPECT_EQ(a.status, 2) << r.arguments;
        EXPECT_EQ(a.err, r.line) << r.arguments;
        EXPECT_EQ(a.out, "") << r.arguments;
    }
}

TEST(StartupE2E, UnreachableDisplayEndsWithStatusOneAndOneLine) {
    // A display number no server here uses: its socket is not there.
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X4242"));
    expect_every_start_fails({"DISPLAY=:4242",
                              {"DISPLAY=:4242", "ALSOFT_DRIVERS=null"},
                              1,
                              "numbers: failed to open display ':4242'"});
}

// A test's own server stays the same server from its start to its stop. One that resets as its
// last client leaves forgets what the test set on it and drops a connection made meanwhile: the
// 8-bit screen's starts below, each the server's one client, then read "failed to open display".
TEST(PrivateXServerE2E, KeepsItsStateAndANewClientAsItsLastClientLeaves) {
    PrivateXServer server = start_private_x_server();
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    bool connected = use_display(server.name);
    EXPECT_TRUE(connected);
    if (connected) {
        set_lock_key("Caps_Lock", true);
        unsigned locked = locked_modifiers();
        EXPECT_NE(locked, 0u) << "Caps Lock did not lock";
        leave_display(); // the server's last client goes, and another comes at once
        connected = use_display(server.name);
        EXPECT_TRUE(connected) << "the connection made as the last client left was dropped";
        if (connected) {
            EXPECT_EQ(locked_modifiers(), locked) << "the server reset as its last client left";
        }
        leave_display();
    }
    stop_private_x_server(server);
}

// An 8-bit screen has no visual OpenGL can draw to: FreeGLUT's own error, taken as ours.
TEST(StartupE2E, DisplayWithoutOpenGLEndsWithStatusOneAndOneLine) {
    PrivateXServer server = start_private_x_server("640x480x8");
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    expect_every_start_fails({"an 8-bit screen",
                              {"DISPLAY=" + server.name, "ALSOFT_DRIVERS=null"},
                              1,
                              "numbers: OpenGL GLX extension not supported"});
    stop_private_x_server(server);
}

TEST(StartupE2E, NoAudioDeviceEndsWithStatus111AndOneLine) {
    expect_every_start_fails(
        {"no audio device", {"ALSOFT_DRIVERS=oss"}, 111, "numbers: no audio device could be opened"});
}

} // namespace
