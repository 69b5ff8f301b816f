#include "core/runtime/clock.h"

#include "core/runtime/host_state.h"

#include <cmath>

// What time_of_day counts from.
struct ClockBase {
    std::uint32_t base_ms = 0;
    std::uint32_t midnight_offset_ms = 0;
};
static ClockBase clock_base;

void fix_clock_base(std::uint32_t base_ms, std::uint32_t midnight_offset_ms) {
    clock_base = {base_ms, midnight_offset_ms};
}

std::int64_t ms_clock() { return the_system->now_ms(); }

void set_clock_base() {
    CalendarTime first = the_system->calendar_now();
    CalendarTime now = first;
    // A wait until the second turns, then steps of a millisecond for a clock that woke early; a
    // driven clock steps there instead.
    sleep_ms(1000 - first.millisecond);
    while (now.epoch_seconds == first.epoch_seconds) {
        now = the_system->calendar_now();
        if (now.epoch_seconds == first.epoch_seconds) sleep_ms(1);
    }
    fix_clock_base(std::uint32_t(ms_clock()), std::uint32_t(now.local_seconds) * 1000u);
}

float time_of_day() {
    if (error_pending()) return 0;
    std::uint32_t t = std::uint32_t(ms_clock()) - clock_base.base_ms + clock_base.midnight_offset_ms;
    t %= 86400000u;
    double seconds = t / 1000.0;
    double ticks = std::nearbyint(seconds * 18.2); // the default rounding mode breaks halves to even
    return float(ticks / 18.2);
}

void sleep_ms(int ms) { the_system->sleep(ms); }

Waiter program_wakeup{{false}, 0};
Waiter housekeeping_wakeup{{false}, 1};

void wake(Waiter& waiter) {
    waiter.nudged.store(true);
    the_system->wake(waiter);
}

bool wait_until(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)()) {
    return the_system->wait(waiter, deadline_ms, ready);
}

void reset_clock() {
    clock_base = ClockBase();
    for (Waiter* waiter : {&program_wakeup, &housekeeping_wakeup}) waiter->nudged.store(false);
}
