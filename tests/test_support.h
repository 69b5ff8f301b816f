// Shared fixtures: a clock the test drives, typed keys, and recorded message boxes.
#pragma once
#include "host/message_box.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Virtual time: sleeps advance it at once and may run a test's hook (to press keys, say).
struct VirtualClock {
    std::atomic<std::int64_t> now{0};
    std::int64_t slept_ms = 0;
    std::function<void(int)> on_sleep;
};
extern VirtualClock virtual_clock;
void install_virtual_clock(std::int64_t start_ms = 0);
void remove_virtual_clock();

struct RecordedBox {
    std::string text;
    std::string title;
    MessageButtons buttons;
};
extern std::vector<RecordedBox> recorded_boxes;
extern std::deque<MessageAnswer> box_answers; // answers in order; Yes when none is left
void record_message_boxes();

// Brings every process-wide record back to its start-up state.
void reset_host();

// Key presses as the window delivers them.
void press(std::uint32_t code);
void type_text(const std::string& text);

// The rows of the visible screen as text, trailing blanks removed, up to the last non-empty row.
std::vector<std::string> screen_lines();
