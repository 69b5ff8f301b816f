// The platform the tests, fuzzers and benchmarks run the core on. The system is POSIX's, or the
// same with a virtual clock the test drives; the front end has no window, records its boxes and
// answers them as the test says, and plays every block of sound at once (handing it to the test's
// recorder, when one is set).
#pragma once
#include "core/runtime/message_box.h"
#include "core/seam/front_end.h"
#include "core/seam/sound.h"
#include "core/seam/system.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The virtual clock: sleeps advance it at once and then run on_sleep (to press keys, say). A sleep
// of 0 only yields: it neither moves the clock nor runs the hook. A wait sleeps through it in steps
// of virtual_wait_step_ms instead of blocking, so virtual time moves on and on_sleep can make the
// awaited thing happen.
struct VirtualClock {
    std::atomic<std::int64_t> now{0};
    std::int64_t slept_ms = 0;
    std::function<void(int)> on_sleep;
};
extern VirtualClock virtual_clock;
constexpr int virtual_wait_step_ms = 10;
// POSIX's system with the virtual clock for its time, sleeps and waits.
extern const System virtual_system;
// The virtual clock at start_ms, with no hook, as the system in use; and POSIX's back.
void install_virtual_clock(std::int64_t start_ms = 0);
void remove_virtual_clock();

struct RecordedBox {
    std::string text; // the lines joined by line feeds, as the core gave them
    std::string title;
    MessageButtons buttons;
};
// Test thread only (boxes are shown on the thread that runs the program routine under test).
extern std::vector<RecordedBox> recorded_boxes;
extern std::deque<MessageAnswer> box_answers; // answers in order; OK or Yes when none is left

// Every block the front end is given, as it is given (housekeeping thread); null: none kept.
extern std::function<void(const std::int16_t* frames, int count)> audio_recorder;

extern const FrontEnd test_front_end;
// Plays every block at once, handing it to audio_recorder when one is set.
extern const SoundOutput test_sound;

// The test front end with no boxes recorded, no answers waiting, no recorder, its output's count of
// blocks at 0 (as a fresh tone stream's, so call it with reset_process_state); POSIX's system unless
// the virtual clock is in use (whoever installed it removes it).
void use_test_platform();
