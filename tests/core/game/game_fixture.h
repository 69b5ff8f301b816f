// A game played against a clock, keys and tones that the test controls, in a folder of its own.
#pragma once
#include "core/console/keyboard.h"
#include "core/console/text_screen.h"
#include "core/console/tones.h"
#include "core/game/game_state.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

struct Tone {
    double frequency, ticks;
    bool operator==(const Tone&) const = default;
};

inline std::vector<Tone> played_tones;

struct GameFixture : ::testing::Test {
    std::filesystem::path dir, previous_dir;
    GameState g;
    bool press_at_waits = true; // a key ends every wait, as a player at the manual pace does
    void SetUp() override {
        reset_host();
        install_virtual_clock(100000);
        clock_base_ms = 100000;
        midnight_offset_ms = 36000000; // 10:00:00
        played_tones.clear();
        tone_probe = [](double f, double d) { played_tones.push_back({f, d}); };
        virtual_clock.on_sleep = [this](int) {
            if (press_at_waits) press(key_left_shift);
        };
        previous_dir = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("numbers-game-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        reset_host();
        remove_virtual_clock();
        std::filesystem::current_path(previous_dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir);
    }
};

// "label" then each value as its number text and a blank, as the game prints a line.
inline std::string numbers_line(const std::string& label, std::initializer_list<int> values) {
    std::string line = label;
    for (int v : values) line += (v < 0 ? "" : " ") + std::to_string(v) + " ";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}
