// Elapsed milliseconds, the time of day in ticks of 1/18.2 second, sleeping, and the seam through
// which tests, fuzzers and benchmarks drive time themselves.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

std::int64_t ms_clock();
float time_of_day();
// Sleeps on the calling thread; a sleep of 0 yields.
void sleep_ms(int ms);

// The base that start-up fixes at the first change of the calendar second. Written once by the
// first thread before the others start; read by the program thread.
extern std::uint32_t clock_base_ms;
extern std::uint32_t midnight_offset_ms;
void set_clock_base();

// When a driver is installed, ms_clock reads it and every sleep is handed to it instead of the
// system (which lets a test press keys while the program waits). Null in the program: one
// predictable branch.
struct ClockDriver {
    std::int64_t (*now_ms)();
    void (*sleep_ms)(int ms);
};
extern ClockDriver* clock_driver;

// The one virtual clock: sleeps advance it at once and then run on_sleep (to press keys, say). A
// sleep of 0 only yields: it neither moves the clock nor runs the hook.
struct VirtualClock {
    std::atomic<std::int64_t> now{0};
    std::int64_t slept_ms = 0;
    std::function<void(int)> on_sleep;
};
extern VirtualClock virtual_clock;
void install_virtual_clock(std::int64_t start_ms = 0);
void remove_virtual_clock();

// The clock base back to its start-up state. An installed driver stays: whoever installed it (a
// test fixture, a fuzzer, a benchmark) removes it.
void reset_clock();
