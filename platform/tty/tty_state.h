// The terminal front end's own state, shared by its files: the terminal (or pipe) and what the
// program did to it (tty_modes.cpp), the loop that takes keys and signals (tty_loop.cpp), and the
// painter that shows the program (cells_painter.cpp, news_painter.cpp).
#pragma once
#include "platform/tty/tty.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <termios.h>
#include <thread>

// How long the rest of an escape sequence may take to arrive before a lone Esc is the Esc key.
constexpr int escape_wait_ms = 100;

// What differs between the two ways of showing the program; everything else is the loop's.
struct Painter {
    // Reads what it needs of the terminal before anything is written; ends the process with a line
    // where the program cannot be shown this way.
    void (*start)();
    // Our modes are set: the painter takes the screen (and again after a stop).
    void (*take_screen)();
    // The bytes that leave the terminal as it was found, written before its modes are given back,
    // at a stop and at the end: the page's own screen left, or nothing.
    std::string (*leave_screen)();
    // The lines still owed at the end, written once by the loop's thread before the screen is left.
    std::string (*last_words)();
    // After each pass of the loop: what changed shown.
    void (*show)();
    // A line of the front end's own to the player (standard input has ended).
    void (*note)(const char* line);
    // Whether a key goes to the program now (a painter may take only the end while it cannot show).
    bool (*takes_key)(const TerminalKey& key);
    // The terminal's size changed (null: the painter does not care).
    void (*resized)();
    // When the painter next needs the loop without news (the page's blink), or no_frame_due.
    std::int64_t (*due)();
    bool raw_output;         // output bytes go as they are (the page places every one itself)
    bool line_feed_is_enter; // a line feed from the input is Enter (a pipe's lines)
};

// The terminal and what the program did to it. Set up by the first thread (start, open_display)
// before any other thread runs; then the fields say who uses them.
struct Tty {
    const Painter* painter = nullptr;
    std::thread::id loop_thread;     // the first thread, which starts the front end and runs the loop
    bool input_is_terminal = false;  // standard input is a terminal: its modes are ours while we run
    bool output_is_terminal = false; // standard output is one: a failed write lost the terminal
    termios saved{};                 // its modes as found, put back at every end and stop
    std::atomic<bool> raw{false};    // our modes are in force
    std::atomic<bool> taken{false};  // the painter has taken the screen: it is left at the end
    KeyDecoder decoder;
    int wake_read = -1, wake_write = -1; // the front end's wake wakes the loop through it
    int signals = -1;                    // signalfd: resize, hang-up, termination, stop
    // Held around every write to standard output and, for good, by the end: nothing is cut into by
    // the lines that give the terminal back, and nothing follows them.
    std::mutex output_lock;
    int out = 1;         // where output is written: a descriptor of our own that never waits, where
                         // standard output can (set at the start)
    std::string pending; // under output_lock: bytes the output had no room for yet
    std::atomic<unsigned> passes{0};      // the loop's passes, counted: it is alive
    std::atomic<bool> output_lost{false}; // a write failed: nobody reads any more
    // The end asked by a thread other than the loop's, and the loop's answer that it has written
    // its last lines and given the terminal back; under end_lock.
    std::mutex end_lock;
    std::condition_variable ended;
    bool end_asked = false, given_back = false;
};
extern Tty tty;

// The loop's own state. Loop thread only.
struct Loop {
    std::string input;            // bytes of a key sequence still arriving
    std::int64_t input_since = 0; // when they started to arrive
    bool input_ended = false;     // standard input (not a terminal) has ended
    // Keys read from a file or a pipe, handed in one at a time as the program takes them; nothing
    // more is read while any wait.
    std::deque<TerminalKey> keys;
    bool close_asked = false; // the game was asked to close for want of input
};
extern Loop loop;

extern const Painter cells_painter;
extern const Painter news_painter;

// ---- the terminal's modes and its end (tty_modes.cpp)
// Writes to standard output what goes now and keeps the rest for the loop, which never waits on
// the output; where nobody reads any more the program ends as for a lost display.
void send(std::string_view bytes);
// Output is kept for want of room; the loop writes more of it when there is room.
bool output_waits();
void write_waiting_output();
// Our modes set (where the input is a terminal), then the painter's screen taken.
void take_terminal();
// The terminal given back as at an end and the process stopped until continued; then taken again.
void stop_the_job();
// The terminal (or whoever read the output) went away: as when the display is lost. why: the line
// said after the terminal is given back (it must outlive the call), else the usual one.
[[noreturn]] void hang_up(const char* why = nullptr);
// On the loop's thread: an end asked from another thread is answered (last lines, terminal given
// back), and the thread waits for the process to end.
void answer_end();
// The front end's give_back, on any thread.
void tty_give_back();

// Wakes the loop (something new to view, an end asked); any thread.
void wake_loop();
bool on_loop_thread();

// ---- the loop (tty_loop.cpp)
// The front end's start with its painter, open_display and run.
bool tty_start(const Painter& painter);
void tty_open_display();
void tty_run();
