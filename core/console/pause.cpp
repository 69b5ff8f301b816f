#include "core/console/pause.h"

#include "core/console/keyboard.h"
#include "core/console/text_screen.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"

void sleep_or_key(std::int32_t seconds) {
    if (error_pending()) return;
    key_pressed.store(0);
    note_screen(); // what the wait leaves on the screen is said before it
    std::int64_t start = ms_clock();
    std::int64_t deadline = seconds > 0 ? start + std::int64_t(seconds) * 1000 : no_deadline;
    for (;;) {
        checkpoint(0);
        if (key_pressed.load()) return;
        if (host_state.stop_requested.load()) return;
        if (deadline != no_deadline) {
            std::int64_t now = ms_clock();
            if (start > now || now >= deadline) return;
        }
        // A key, the Pause key, an error or the stop request wakes the wait; the checkpoint above
        // then holds for a Pause or reports the error.
        awaiting_key(deadline == no_deadline ? KeyWait::press : KeyWait::none);
        wait_until(program_wakeup, deadline, [] {
            return key_pressed.load() || host_state.event_pending.load() || host_state.stop_requested.load();
        });
        awaiting_key(KeyWait::none);
    }
}
