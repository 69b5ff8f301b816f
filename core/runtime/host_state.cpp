/*
 * Defines the flags the threads share and clears them one by one.
 */
#include "core/runtime/host_state.h"

HostState host_state;

void reset_host_state() {
    // These are separate atomic stores, so a concurrent reader can see a half-done reset.
    host_state.event_pending = 0;
    host_state.stop_requested = 0;
    host_state.end_requested = 0;
    host_state.close_requested = 0;
    host_state.paused = 0;
    host_state.shutdown_acks = 0;
    host_state.pending_error = 0;
}
