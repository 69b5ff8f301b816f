#include "test_support.h"

#include "core/console/binary_file.h"
#include "core/console/frames.h"
#include "core/console/keyboard.h"
#include "core/console/random.h"
#include "core/console/text_screen.h"
#include "core/console/tones.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

void reset_host() {
    // Some tests fork with threads running (the audio mixer, parked program threads): the child
    // re-runs the test binary instead of continuing a copy of a threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    use_test_platform();
    reset_process_state();
}

std::string stored_key(std::uint32_t code, std::initializer_list<std::uint32_t> modifiers) {
    reset_keyboard();
    for (std::uint32_t m : modifiers) key_down(m);
    key_down(code);
    return read_key();
}

std::string key_entry(int character, int scan) {
    return character ? std::string(1, char(character)) : std::string{char(0), char(scan)};
}

void press(std::uint32_t code) {
    key_down(code);
    key_up(code);
}

void type_text(const std::string& text) {
    for (char c : text) press(std::uint8_t(c));
}

std::vector<std::string> screen_lines() {
    std::vector<std::string> lines;
    for (int row = 1; row <= visible_screen.rows; ++row) lines.push_back(row_text(visible_screen, row));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::filesystem::path fresh_test_folder(const std::string& kind) {
    // The first test process names the folders; its death tests' children inherit the name.
    const char* owner = std::getenv("NUMBERS_TEST_OWNER");
    std::string pid = owner ? owner : std::to_string(::getpid());
    if (!owner) ::setenv("NUMBERS_TEST_OWNER", pid.c_str(), 1);
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("numbers-" + kind + "-" + pid + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Emptied rather than made anew: a parent waiting on its child keeps the folder as its
    // working directory.
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());
    return dir;
}
