// Shared fixtures: the reset on the test platform, and typed keys.
#pragma once
#include "core/runtime/clock.h"
#include "core/runtime/message_box.h"
#include "test_platform.h" // the virtual clock, recorded boxes

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The test platform (boxes recorded), and the program's own reset of every process-wide record.
void reset_host();

// What one key press with the given modifier keys held stores, as read back; and the text
// read_key gives for a buffer entry (a character, or 0 and the scan code).
std::string stored_key(std::uint32_t code, std::initializer_list<std::uint32_t> modifiers = {});
std::string key_entry(int character, int scan);

// Key presses as the window delivers them.
void press(std::uint32_t code);
void type_text(const std::string& text);

// A fresh, empty folder for the running test under the temporary directory, named for the test
// and its process. A death test's child runs the test again in a process of its own; it is
// handed its parent's folder, so the parent checks what the child did, and the child's exit
// without a tear-down leaves nothing behind.
std::filesystem::path fresh_test_folder(const std::string& kind);

// The rows of the visible screen as text, trailing blanks removed, up to the last non-empty row.
std::vector<std::string> screen_lines();
