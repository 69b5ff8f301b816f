// What every fuzz target needs: a clock that sleeps at once, silent message boxes, a fresh host.
#pragma once
#include "console/text_screen.h"
#include "host/host.h"
#include "host/message_box.h"
#include "host/tones.h"
#include "io/binary_file.h"
#include "io/clock.h"
#include "io/keyboard.h"

#include <cstdlib>
#include <functional>

namespace fuzz {

inline std::int64_t now = 0;
inline std::function<void()> on_sleep;
inline std::int64_t clock_now() { return now; }
inline void clock_sleep(int ms) {
    if (ms <= 0) return;
    now += ms;
    if (on_sleep) on_sleep();
}
inline ClockDriver driver{clock_now, clock_sleep};

inline MessageAnswer answer_yes(const std::string&, const std::string&, MessageButtons) {
    return MessageAnswer::yes;
}

inline void reset() {
    clock_driver = &driver;
    message_box_handler = answer_yes;
    tone_probe = [](double, double) {};
    on_sleep = nullptr;
    host_state.pending_error = 0;
    close_all_files();
    host_state.event_pending = 0;
    host_state.stop_requested = 0;
    reset_keyboard();
    visible_screen = make_text_screen();
    set_output_target(visible_screen);
}

[[noreturn]] inline void finding(const char* what) {
    __builtin_printf("invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
