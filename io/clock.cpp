/*
 * Counts milliseconds from process start, or takes them from an installed driver, and derives from
 * them a time of day and a wait that a key can cut short. set_clock_base pairs one reading with
 * the local time since midnight and time_of_day adds what has passed since, so the base has to be
 * set first.
 */
#include "io/clock.h"

#include "host/errors.h"
#include "host/host.h"
#include "io/keyboard.h"

#include <chrono>
#include <cmath>
#include <ctime>

std::uint32_t clock_base_ms = 0;
std::uint32_t midnight_offset_ms = 0;
ClockDriver* clock_driver = nullptr;

static const auto process_start = std::chrono::steady_clock::now();

std::int64_t ms_clock() {
    if (clock_driver) return clock_driver->now_ms();
    auto elapsed = std::chrono::steady_clock::now() - process_start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// Waits for the calendar second to change, because std::time carries no fraction: read just after
// the change, the whole seconds since midnight match the clock reading closely.
void set_clock_base() {
    std::time_t first = std::time(nullptr);
    std::time_t now = first;
    while (now == first) {
        sleep_ms(1);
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
    // The remainder below starts a new day at midnight: with a base of 23:59:59 (86399000), 2500
    // ms later t is 1500, and 1.5 s rounds to 27 ticks, about 1.484 s.
    std::uint32_t t = std::uint32_t(ms_clock()) - clock_base_ms + midnight_offset_ms;
    t %= 86400000u;
    double seconds = t / 1000.0;
    double ticks = std::nearbyint(seconds * 18.2); // the default rounding mode breaks halves to even
    return float(ticks / 18.2);
}

void sleep_or_key(std::int32_t seconds) {
    if (error_pending()) return;
    key_pressed.store(0);
    double start = double(ms_clock());
    double limit = double(seconds) * 1000.0;
    for (;;) {
        checkpoint(0);
        if (key_pressed.load()) return;
        if (host_state.stop_requested.load()) return;
        if (limit > 0) {
            double now = double(ms_clock());
            if (start > now) return;
            double elapsed = now - start;
            if (elapsed >= limit) return;
            auto remaining = std::int64_t(limit - elapsed);
            if (remaining == 0) remaining = 1;
            if (remaining < 10) {
                sleep_ms(int(remaining));
                return;
            }
        }
        sleep_ms(9);
    }
}
