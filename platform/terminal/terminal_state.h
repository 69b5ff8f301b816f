// The terminal front end's own state, shared by its files: the terminal and what the program did
// to it (terminal_modes.cpp), and the loop that takes keys and shows the page (terminal_loop.cpp).
#pragma once
#include "platform/terminal/terminal.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <termios.h>

// How long the rest of an escape sequence may take to arrive before a lone Esc is the Esc key.
constexpr int escape_wait_ms = 100;

// The terminal and what the program did to it. Set up by the first thread (start, open_display)
// before any other thread runs; then the fields say who uses them.
struct Terminal {
    termios saved{};                        // the modes found at start-up, put back at every end
    std::atomic<bool> raw{false};           // our modes and the alternate screen are in force
    std::string enter_screen, leave_screen; // the terminal's own strings (terminfo smcup, rmcup);
                                            // empty where it has no alternate screen
    TerminalLook look;
    KeyDecoder decoder;
    int wake_read = -1, wake_write = -1; // frame_ready and box_changed wake the loop through it
    int signals = -1;                    // signalfd: resize, hang-up, termination
    // Held around every write to the terminal and, for good, by the end: a frame is never cut
    // into by the lines that restore the terminal.
    std::mutex output_lock;
    std::atomic<bool> hung_up{false};
};
extern Terminal terminal;

// The event loop's own state. Event loop thread only.
struct Loop {
    PainterState painter;
    std::string input;            // bytes of a key sequence still arriving
    std::int64_t input_since = 0; // when they started to arrive
    bool too_small = false;
    int columns = 0, rows = 0;
    bool page_stale = true; // a frame was taken but not shown (boxed, too small)
    std::int64_t frame_due = 0;
    int box_stamp = 0; // the kept box as last drawn (0: none)
};
extern Loop loop;

// ---- the terminal's modes and its end (terminal_modes.cpp)
// Writes to the terminal; a terminal that is gone ends the program as a lost display.
void send(std::string_view bytes);
void enter_raw();
// The bytes that give the terminal back as it was.
std::string giving_back();
// The terminal's modes saved, ours set, our screen entered with the cursor hidden.
void take_terminal();
// Our modes and screen again, after a stop.
void enter_our_screen();
// The terminal given back and the process stopped until it is continued.
void stop_the_job();
[[noreturn]] void hang_up();

// ---- the loop (terminal_loop.cpp)
void wake_loop();
void check_size();
