// The program thread's set-up (the arithmetic-fault report) and its parking at shutdown.
#pragma once

void prepare_program_thread();
// Acknowledges the shutdown and never returns; the process ends under the parked thread.
[[noreturn]] void park_program_thread();
