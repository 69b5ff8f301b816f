// Process start-up, the four threads, their shared flags and the orderly shutdown.
#pragma once
#include "host/host_state.h"

#include <cstddef>

int host_main(int argc, char** argv);

// What the program thread runs; the game sets it before start-up.
extern void (*program_routine)();
void housekeeping_pass();
[[noreturn]] void shutdown_process();

// Cuts an executable's path at its last slash, which goes with what follows it ("/" stays for the
// root folder). Returns false when the path has no slash.
bool program_folder(const char* exe_path, char* folder, std::size_t folder_size);

// Brings every module's state back to its start-up state: the flags, clock base, key buffer,
// screens, renderer, tone stream, random state and files. Tests, fuzzers and benchmarks call it
// before each case, so none of them keeps a list of its own.
void reset_process_state();
