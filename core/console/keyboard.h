// Keys from the window into the BIOS-style key buffer. The key codes and KeyboardState are the
// seam's (core/seam/front_end.h): a platform hands them in through the port.
#pragma once
#include "core/seam/front_end.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct KeyEntry {
    std::uint8_t character;
    std::uint8_t scan;
};

// Set by the front end's thread on every key down; cleared and read by the program thread's waits.
// Every key down wakes program_wakeup after it is stored.
extern std::atomic<std::uint32_t> key_pressed;

// Whether the key is held down now (under the held keys' own lock), and all of them in the order
// they went down: for the program's own tools and tests.
bool key_is_held(std::uint32_t code);
std::vector<std::uint32_t> held_keys_now();

// What the window must do after a key: Alt+Enter steps through the full-screen modes, which is
// the window's business, not the key buffer's.
enum class KeyAction { none, full_screen_step };
// ctrl_down: the key's own event said Ctrl was down, where the Ctrl key itself may reach here after it.
KeyAction key_down(std::uint32_t code, bool ctrl_down = false);
void key_up(std::uint32_t code);
std::string read_key();
// True when the buffer holds a key.
bool key_waiting();
// The program waits for a key with no time limit (the pace question, a stop at the manual pace):
// set around the wait by the program thread, read by a front end whose input has ended. A line
// waits for an entry in the buffer, a stop for a key press (the entry stays in the buffer).
enum class KeyWait { none, entry, press };
void awaiting_key(KeyWait wait);
bool program_awaits_key();
// It waits and no key has come for the wait yet: the next one would be taken now.
bool program_wants_key();

void fill_held_keys(const KeyboardState& state);
void sync_lock_keys(const KeyboardState& state);
// The focus left the window: every held key but the lock states is let go, since its release will
// be seen by another window.
void release_held_keys();
// The held Shift, Ctrl and Alt set to the state read now, with no key stored.
void set_held_modifiers(const KeyboardState& state);

// Empties the buffer and the held keys; for tests.
void reset_keyboard();
