// Process start-up, the program and housekeeping loops, and the orderly shutdown.
#pragma once
#include "core/runtime/host_state.h"

// Starts the program (what the program thread runs) on the system and front end in use; returns
// only where the front end's events come from elsewhere, with the loops running.
int host_main(int argc, char** argv, void (*program)());
// One step of the housekeeping loop; returns when the next is due.
std::int64_t housekeeping_step();

// Fixes the blink's time origin; start-up calls it before the threads start.
void start_presenter();
void reset_port();

// Brings every module's state back to its start-up state: the flags, clock base, key buffer,
// screens, renderer and presenter, tone stream, random state and files. Tests, fuzzers and
// benchmarks call it before each case, so none of them keeps a list of its own.
void reset_process_state();
