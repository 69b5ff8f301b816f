#include "core/runtime/clock.h"

#include "core/runtime/host_state.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

std::uint32_t clock_base_ms = 0;
std::uint32_t midnight_offset_ms = 0;
ClockDriver* clock_driver = nullptr;

static const auto process_start = std::chrono::steady_clock::now();

std::int64_t ms_clock() {
    if (clock_driver) return clock_driver->now_ms();
    auto elapsed = std::chrono::steady_clock::now() - process_start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void set_clock_base() {
    std::time_t first = std::time(nullptr);
    std::time_t now = first;
    // One wait until the second turns; a driven clock steps there instead.
    while (now == first) {
        if (clock_driver)
            sleep_ms(1);
        else
            std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(first + 1));
        now = std::time(nullptr);
    }
    clock_base_ms = std::uint32_t(ms_clock());
    std::tm local{};
    if (localtime_r(&now, &local))
        midnight_offset_ms = std::uint32_t((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000);
    else
        midnight_offset_ms = 0;
}

float time_of_day() {
    if (error_pending()) return 0;
    std::uint32_t t = std::uint32_t(ms_clock()) - clock_base_ms + midnight_offset_ms;
    t %= 86400000u;
    double seconds = t / 1000.0;
    double ticks = std::nearbyint(seconds * 18.2); // the default rounding mode breaks halves to even
    return float(ticks / 18.2);
}

void sleep_ms(int ms) {
    if (clock_driver) return clock_driver->sleep_ms(ms);
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Waiter program_wakeup;
Waiter housekeeping_wakeup;

void wake(Waiter& waiter) {
    waiter.nudged.store(true);
    // Taking the lock orders this wake after a waiter's look at its condition, or before it: a
    // waiter between the look and the block cannot miss it.
    { std::lock_guard pass(waiter.lock); }
    waiter.changed.notify_all();
}

std::chrono::steady_clock::time_point steady_time_of(std::int64_t ms) {
    return process_start + std::chrono::milliseconds(ms);
}

VirtualClock virtual_clock;

static std::int64_t virtual_now() { return virtual_clock.now.load(); }
static void virtual_sleep(int ms) {
    if (ms <= 0) return;
    virtual_clock.now += ms;
    virtual_clock.slept_ms += ms;
    if (virtual_clock.on_sleep) virtual_clock.on_sleep(ms);
}
static ClockDriver virtual_driver{virtual_now, virtual_sleep};

void install_virtual_clock(std::int64_t start_ms) {
    virtual_clock.now = start_ms;
    virtual_clock.slept_ms = 0;
    virtual_clock.on_sleep = nullptr;
    clock_driver = &virtual_driver;
}

void remove_virtual_clock() {
    clock_driver = nullptr;
    virtual_clock.on_sleep = nullptr;
}

void reset_clock() {
    clock_base_ms = 0;
    midnight_offset_ms = 0;
    for (Waiter* waiter : {&program_wakeup, &housekeeping_wakeup}) waiter->nudged.store(false);
}
