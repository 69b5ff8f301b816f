// The bytes a terminal (or a pipe) sends for each key, turned into the key codes the port takes:
// for every front end that reads keys from a terminal's input.
#pragma once
#include "core/seam/port.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Ctrl+Z: the terminal is given back and the program stops, as every terminal program does.
constexpr std::uint32_t key_suspend = 0x7FFF0001;
// The keypad's 5 with Num Lock off: no key of the desktop's, its scan code stored as a PC stores it.
constexpr std::uint32_t key_keypad_centre = 0x4C00;

// A key as the port takes it, with the modifiers the terminal's bytes said were held.
struct TerminalKey {
    std::uint32_t code = 0;
    bool shift = false, ctrl = false, alt = false;
};

// Sequences the terminal's description (terminfo) names, tried before the common ones, and what
// one call leaves to the next.
struct KeyDecoder {
    std::vector<std::pair<std::string, TerminalKey>> named; // each begins with Esc
    bool line_feed_is_enter = false; // a line feed (a pipe's, a cooked terminal's) is Enter, not Ctrl+J
    bool dropping = false; // inside a sequence too long to be a key: its bytes go up to its final byte
};

// Decodes whole keys from the front of the input and returns how many bytes they took. An Esc
// that may begin a sequence still arriving is left in the input unless the wait for the rest is
// over (flush), when it is the Esc key (or Alt with what follows).
std::size_t decode_keys(KeyDecoder& decoder, std::string_view input, bool flush,
                        std::vector<TerminalKey>& out);

// Hands the key to the port with the modifiers the bytes said were held, pressed around it.
void press_terminal_key(const TerminalKey& key);
