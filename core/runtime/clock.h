// Elapsed milliseconds, the time of day in ticks of 1/18.2 second, sleeping, and the seam through
// which tests, fuzzers and benchmarks drive time themselves.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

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

// The one way a thread waits for another: it blocks on a Waiter until a thread that changed what it
// waits for wakes it, or its deadline passes. Whoever makes a waited-for thing happen stores it
// first and then calls wake on the waiter of the thread that waits for it.
struct Waiter {
    std::mutex lock;
    std::condition_variable changed;
    // Set by wake, taken by a waiter that waits for "anything new" (the housekeeping thread).
    std::atomic<bool> nudged{false};
};
// Program thread: keys, Pause and its release, errors, the stop request.
extern Waiter program_wakeup;
// Housekeeping thread: text changes, tones appended, close and end requests, shutdown acks.
extern Waiter housekeeping_wakeup;
// Event timer thread: the stop request.

void wake(Waiter& waiter);

constexpr std::int64_t no_deadline = INT64_MAX;
// Under a clock driver a wait sleeps through the driver in steps this long instead of blocking, so
// virtual time moves on and a test's on_sleep hook can make the awaited thing happen.
constexpr int virtual_wait_step_ms = 10;

std::chrono::steady_clock::time_point steady_time_of(std::int64_t ms);

// Returns once ready() holds (true) or ms_clock() reaches the deadline (false). ready() may only
// read atomics: it runs under the waiter's lock.
template <class Ready> bool wait_until(Waiter& waiter, std::int64_t deadline_ms, Ready ready) {
    if (clock_driver) {
        for (;;) {
            if (ready()) return true;
            std::int64_t now = ms_clock();
            if (now >= deadline_ms) return false;
            clock_driver->sleep_ms(int(std::min<std::int64_t>(virtual_wait_step_ms, deadline_ms - now)));
        }
    }
    std::unique_lock hold(waiter.lock);
    if (deadline_ms == no_deadline) {
        waiter.changed.wait(hold, ready);
        return true;
    }
    return waiter.changed.wait_until(hold, steady_time_of(deadline_ms), ready);
}

// The clock base back to its start-up state. An installed driver stays: whoever installed it (a
// test fixture, a fuzzer, a benchmark) removes it.
void reset_clock();
