// Shared fixtures: the reset, typed keys, and recorded message boxes.
#pragma once
#include "core/runtime/clock.h" // the virtual clock
#include "core/runtime/message_box.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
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

// What one key press with the given modifier keys held stores, as read back; and the text
// read_key gives for a buffer entry (a character, or 0 and the scan code).
std::string stored_key(std::uint32_t code, std::initializer_list<std::uint32_t> modifiers = {});
std::string key_entry(int character, int scan);

// Key presses as the window delivers them.
void press(std::uint32_t code);
void type_text(const std::string& text);

// The rows of the visible screen as text, trailing blanks removed, up to the last non-empty row.
std::vector<std::string> screen_lines();
