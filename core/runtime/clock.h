// Elapsed milliseconds, the time of day in ticks of 1/18.2 second, sleeping and waiting, all
// through the platform; and the seam through which tests, fuzzers and benchmarks drive time
// themselves.
#pragma once
#include "core/runtime/platform.h"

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
// platform (which lets a test press keys while the program waits). Null in the program: one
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

// The one way a loop waits for another: it waits on its Waiter until whoever changed what it waits
// for wakes it, or its deadline passes.
// Program loop: keys, Pause and its release, errors, the stop request.
extern Waiter program_wakeup;
// Housekeeping loop: text changes, tones appended, close and end requests, shutdown acks.
extern Waiter housekeeping_wakeup;

void wake(Waiter& waiter);

// Under a clock driver a wait sleeps through the driver in steps this long instead of blocking, so
// virtual time moves on and a test's on_sleep hook can make the awaited thing happen.
constexpr int virtual_wait_step_ms = 10;

// Returns once ready() holds (true) or ms_clock() reaches the deadline (false). ready() may only
// read atomics.
bool wait_until(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)());

// The clock base back to its start-up state. An installed driver stays: whoever installed it (a
// test fixture, a fuzzer, a benchmark) removes it.
void reset_clock();
