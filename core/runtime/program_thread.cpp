#include "core/runtime/program_thread.h"

#include "core/runtime/clock.h"
#include "core/runtime/host_state.h"
#include "core/seam/system.h"

void park_program_thread() {
    host_state.shutdown_acks.fetch_or(ack_program_parked);
    wake(housekeeping_wakeup);
    // Nothing more runs here: the housekeeping thread ends the process once every thread has
    // acknowledged, so the wait only has to keep the thread from going on.
    for (;;) wait_until(program_wakeup, no_deadline, [] { return false; });
}
