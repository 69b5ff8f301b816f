// The process-wide flags every thread shares, and the test for a pending error. The exit statuses
// are the seam's (core/seam/system.h).
#pragma once
#include "core/seam/system.h"

#include <atomic>
#include <cstdint>

// Bits of HostState::paused.
constexpr std::uint8_t paused_by_key = 1;      // the Pause key holds the program until the next key
constexpr std::uint8_t paused_by_platform = 2; // the platform cannot show the page for now

// Bits of HostState::shutdown_acks: each thread that must be still before the process ends.
constexpr std::int32_t ack_program_parked = 1; // the program thread has parked for good
constexpr std::int32_t ack_all = ack_program_parked;

// Every field is atomic; none is guarded by a lock. "Writes" names every thread that stores it,
// "reads" every thread that loads it.
struct HostState {
    // Writes: any thread that raises an error, the front end's thread (Pause, Ctrl+Break, a
    // hold), the housekeeping thread (shutdown), the program thread (its checkpoint, which clears it
    // and sets it again while an update runs on to its close). Reads: the program thread, after
    // each statement.
    std::atomic<std::int32_t> event_pending{0};
    // Writes: the housekeeping thread, once, at shutdown, and then wakes the program thread, which
    // reads it.
    std::atomic<std::uint8_t> stop_requested{0};
    // Writes: the front end's thread (Ctrl+Break), the program thread (an error report answered No).
    // Reads: the housekeeping thread, which each writer wakes.
    std::atomic<std::uint8_t> end_requested{0};
    // Writes: the front end's thread (a close request, a destroyed window, an end signal).
    // Reads: the housekeeping thread, which the writer wakes.
    std::atomic<std::int32_t> close_requested{0};
    // paused_by_key, paused_by_platform. Writes: the front end's thread (Pause down, the next key; a
    // platform's hold). Reads: the program thread's checkpoint, and the front end's thread, which
    // hands out no frame while paused by key (port_view).
    std::atomic<std::uint8_t> paused{0};
    // ack_* bits. Writes: the program thread (parked), which wakes the housekeeping thread; it
    // reads them waiting to end the process.
    std::atomic<std::int32_t> shutdown_acks{0};
    // The first error raised; 0 when none. Writes: the program thread (raise, report), the fault
    // reporter thread. Reads: every host operation on the program thread.
    std::atomic<std::uint32_t> pending_error{0};
};

extern HostState host_state;

inline bool error_pending() { return host_state.pending_error.load() != 0; }

// Back to the start-up state: no flags, no error.
void reset_host_state();
