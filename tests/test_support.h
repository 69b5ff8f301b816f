// Shared fixtures: the reset, typed keys, and recorded message boxes.
#pragma once
#include "core/runtime/clock.h" // the virtual clock
#include "core/runtime/message_box.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct RecordedBox {
    std::string text;
    std::string title;
    MessageButtons buttons;
};
extern std::vector<RecordedBox> recorded_boxes;
extern std::deque<MessageAnswer> box_answers; // answers in order; Yes when none is left
void record_message_boxes();

// The program's own reset of every process-wide record, and message boxes recorded.
void reset_host();

// Key presses as the window delivers them.
void press(std::uint32_t code);
void type_text(const std::string& text);

// The rows of the visible screen as text, trailing blanks removed, up to the last non-empty row.
std::vector<std::string> screen_lines();
