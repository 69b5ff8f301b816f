/*
 * Waits in short steps until a key arrives, a stop is requested or the given seconds have passed;
 * zero or a negative number sets no time limit. The key flag is cleared on entry, so an earlier
 * key does not end the wait.
 */
#include "io/pause.h"

#include "host/errors.h"
#include "host/host_state.h"
#include "io/clock.h"
#include "io/keyboard.h"

// Steps of the wait: a key or a stop request is noticed within this many milliseconds.
static constexpr int pause_step_ms = 9;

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
            // The last few milliseconds are slept in one go, without another look at the keys.
            if (remaining < 10) {
                sleep_ms(int(remaining));
                return;
            }
        }
        sleep_ms(pause_step_ms);
    }
}
