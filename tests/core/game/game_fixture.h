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
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

// What the game handed the audio output, as the test front end was given it.
inline std::vector<std::int16_t> heard_samples;

struct GameFixture : ::testing::Test {
    std::filesystem::path dir, previous_dir;
    GameState g;
    bool press_at_waits = true; // a key ends every wait, as a player at the manual pace does
    void SetUp() override {
        reset_host();
        install_virtual_clock(100000);
        fix_clock_base(100000, 36000000); // 10:00:00
        heard_samples.clear();
        audio_recorder = [](const std::int16_t* frames, int count) {
            heard_samples.insert(heard_samples.end(), frames, frames + count * 2);
        };
        if (!audio_is_open()) audio_open();
        // The housekeeping's part too: the tones are handed on as the program waits.
        virtual_clock.on_sleep = [this](int) {
            if (press_at_waits) press(key_left_shift);
            audio_service();
        };
        previous_dir = std::filesystem::current_path();
        dir = fresh_test_folder("game");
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

// Everything queued handed to the output, the tail flushed after its 20 ms of quiet.
inline void play_out() {
    virtual_clock.now += 21;
    while (audio_service()) virtual_clock.now += 16;
}

// The samples the output is handed for the tones play() plays, after all before them.
inline std::vector<std::int16_t> heard(const std::function<void()>& play) {
    play_out();
    heard_samples.clear();
    play();
    play_out();
    return heard_samples;
}

// The tones as the game's statements would play them, one after another.
inline std::vector<std::int16_t> heard_tones(std::initializer_list<std::pair<double, double>> tones) {
    return heard([&] {
        for (auto [frequency, ticks] : tones) play_tone(frequency, ticks);
    });
}

// "label" then each value as its number text and a blank, as the game prints a line.
inline std::string numbers_line(const std::string& label, std::initializer_list<int> values) {
    std::string line = label;
    for (int v : values) line += (v < 0 ? "" : " ") + std::to_string(v) + " ";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}
