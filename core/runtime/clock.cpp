#include "core/runtime/clock.h"

#include "core/runtime/host_state.h"

#include <algorithm>
#include <cmath>

std::uint32_t clock_base_ms = 0;
std::uint32_t midnight_offset_ms = 0;
ClockDriver* clock_driver = nullptr;

std::int64_t ms_clock() {
    if (clock_driver) return clock_driver->now_ms();
    return platform->now_ms();
}

void set_clock_base() {
    CalendarTime first = platform->calendar_now();
    CalendarTime now = first;
    // A wait until the second turns, then steps of a millisecond for a clock that woke early; a
    // driven clock steps there instead.
    sleep_ms(1000 - first.millisecond);
    while (now.epoch_seconds == first.epoch_seconds) {
        now = platform->calendar_now();
        if (now.epoch_seconds == first.epoch_seconds) sleep_ms(1);
    }
    clock_base_ms = std::uint32_t(ms_clock());
    midnight_offset_ms = std::uint32_t(now.local_seconds) * 1000u;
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
    platform->sleep(ms);
}

Waiter program_wakeup{{false}, 0};
Waiter housekeeping_wakeup{{false}, 1};

void wake(Waiter& waiter) {
    waiter.nudged.store(true);
    platform->wake(waiter);
}

bool wait_until(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)()) {
    if (clock_driver) {
        for (;;) {
            if (ready()) return true;
            std::int64_t now = ms_clock();
            if (now >= deadline_ms) return false;
            clock_driver->sleep_ms(int(std::min<std::int64_t>(virtual_wait_step_ms, deadline_ms - now)));
        }
    }
    return platform->wait(waiter, deadline_ms, ready);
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
