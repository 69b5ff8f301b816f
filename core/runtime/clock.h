// Elapsed milliseconds, the time of day in ticks of 1/18.2 second, sleeping and waiting, all
// through the system (a test drives time by giving a system of its own).
#pragma once
#include "core/seam/system.h"

#include <cstdint>

std::int64_t ms_clock();
float time_of_day();
// Sleeps on the calling thread; a sleep of 0 yields.
void sleep_ms(int ms);

// Start-up fixes the base at the first change of the calendar second: ms_clock then, and the local
// time of day then. Set once by the first thread before the others start (a test sets its own);
// read by the program thread.
void set_clock_base();
void fix_clock_base(std::uint32_t base_ms, std::uint32_t midnight_offset_ms);

// The one way a loop waits for another: it waits on its Waiter until whoever changed what it waits
// for wakes it, or its deadline passes.
// Program loop: keys, Pause and its release, errors, the stop request.
extern Waiter program_wakeup;
// Housekeeping loop: text changes, tones appended, close and end requests, shutdown acks.
extern Waiter housekeeping_wakeup;

void wake(Waiter& waiter);

// Returns once ready() holds (true) or ms_clock() reaches the deadline (false). ready() may only
// read atomics.
bool wait_until(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)());

// The clock base back to its start-up state (the system in use stays).
void reset_clock();
