// What every fuzz target needs: a clock that sleeps at once, silent message boxes, a fresh host.
#pragma once
#include "core/console/binary_file.h"
#include "core/console/keyboard.h"
#include "core/console/text_screen.h"
#include "core/console/tones.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "core/runtime/message_box.h"
#include "test_platform.h"

#include <cstdlib>

namespace fuzz {

// The test platform (boxes answered OK or Yes), the program's own reset of every process-wide
// record, then the virtual clock with no hook.
inline void reset() {
    use_test_platform();
    reset_process_state();
    install_virtual_clock();
}

[[noreturn]] inline void finding(const char* what) {
    __builtin_printf("invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
