// Elapsed milliseconds, the time of day in ticks of 1/18.2 second, and the game's pause.
#pragma once
#include <cstdint>

std::int64_t ms_clock();
float time_of_day();
void sleep_or_key(std::int32_t seconds);

// The base that start-up fixes at the first change of the calendar second.
extern std::uint32_t clock_base_ms;
extern std::uint32_t midnight_offset_ms;
void set_clock_base();

// Tests drive time themselves: when a driver is installed, ms_clock reads it and every host sleep
// is handed to it instead of the system (which lets a test press keys while the program waits).
struct ClockDriver {
    std::int64_t (*now_ms)();
    void (*sleep_ms)(int ms);
};
extern ClockDriver* clock_driver;
