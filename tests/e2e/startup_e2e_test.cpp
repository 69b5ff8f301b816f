// Start-up failures end at once, every time, with their status and one line on standard error.
#include "x11_driver.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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
        {"DISPLAY unset", {"DISPLAY=", "ALSOFT_DRIVERS=null"}, 1, "numbers: failed to open display"});
}

TEST(StartupE2E, UnreachableDisplayEndsWithStatusOneAndOneLine) {
    // A display number no server here uses: its socket is not there.
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X4242"));
    expect_every_start_fails({"DISPLAY=:4242",
                              {"DISPLAY=:4242", "ALSOFT_DRIVERS=null"},
                              1,
                              "numbers: failed to open display ':4242'"});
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
