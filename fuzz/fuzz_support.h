// What every fuzz target needs: a clock that sleeps at once, silent message boxes, a fresh host.
#pragma once
#include "core/console/binary_file.h"
#include "core/console/keyboard.h"
#include "core/console/text_screen.h"
#include "core/console/tones.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "core/runtime/message_box.h"
#include "platform/posix/posix.h"

#include <cstdlib>

namespace fuzz {

inline MessageAnswer answer_yes(const std::string&, const std::string&, MessageButtons) {
    return MessageAnswer::yes;
}

// The program's own reset of every process-wide record, then the virtual clock with no hook,
// boxes answered Yes, and tones listened to instead of synthesized.
inline void reset() {
    platform = &null_platform;
    reset_process_state();
    install_virtual_clock();
    message_box_handler = answer_yes;
    tone_probe = [](double, double) {};
}

[[noreturn]] inline void finding(const char* what) {
    __builtin_printf("invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
