#include "core/runtime/program_thread.h"

#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"
#include "core/runtime/platform.h"

#include <mutex>

void prepare_program_thread() {
    // An arithmetic fault becomes error 11, the critical "Division by zero" report.
    static std::once_flag trapped;
    std::call_once(trapped, [] { platform->trap_faults(raise_error); });
}

void park_program_thread() {
    host_state.shutdown_acks.fetch_or(ack_program_parked);
    wake(housekeeping_wakeup);
    // Nothing more runs here: the housekeeping thread ends the process once every thread has
    // acknowledged, so the wait only has to keep the thread from going on.
    for (;;) wait_until(program_wakeup, no_deadline, [] { return false; });
}
