// The program thread's parking at shutdown.
#pragma once

// Acknowledges the shutdown and never returns; the process ends under the parked thread.
[[noreturn]] void park_program_thread();
