// The terminal's modes, start to end: raw keys while we run, a stop and the way back, a hang-up,
// and the one end that leaves the terminal as it was found, whichever thread ends the process.
#include "platform/posix/posix.h"
#include "platform/tty/tty_state.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

Tty tty;

namespace {

// Why the terminal went, said on standard error after it is given back; null for an orderly end.
// Written by the thread that ends the process before it ends it.
std::atomic<const char*> lost_line{nullptr};

// How long the fallback end waits for a loop that makes no pass at all, in slices: a loop that
// goes on passing (as after a stop, once continued) is waited for.
constexpr int end_slice_ms = 100;
constexpr int end_idle_slices = 20;

termios raw_modes(termios t, bool raw_output) {
    // Keys as bytes (Ctrl+C, Ctrl+S and Ctrl+Z among them), no echo.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    // Lines keep the terminal's own output processing, so that a line feed starts a new line; the
    // page places every byte itself.
    if (raw_output) t.c_oflag &= ~tcflag_t(OPOST);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Our modes, unless the terminal has been given back for good: under the end's lock, so that an
// end on another thread and a continue after a stop cannot both have the last word.
void enter_raw() {
    if (!tty.input_is_terminal) return;
    std::lock_guard hold(tty.end_lock);
    if (tty.given_back) return;
    termios t = raw_modes(tty.saved, tty.painter->raw_output);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
    tty.raw.store(true);
}

// The modes as found, at once: the bytes already written were processed as they were written,
// and a terminal that never drains is not waited for.
void restore_modes() {
    if (tty.raw.load()) tcsetattr(STDIN_FILENO, TCSANOW, &tty.saved);
}

// What waits to be written, as much as goes until deadline_ms (0: what goes now); the caller
// holds the output lock. False when nobody reads any more.
bool write_pending(std::int64_t deadline_ms) {
    if (tty.pending.empty()) return true;
    std::int64_t n = posix_write_until(tty.out, tty.pending, deadline_ms);
    if (n < 0) {
        tty.pending.clear();
        tty.output_lost.store(true);
        return false;
    }
    tty.pending.erase(0, std::size_t(n));
    return true;
}

// The terminal as it was found: the painter's screen left, then the modes; the caller holds the
// output lock. What the output has no room for within a moment is dropped.
void give_terminal_back(bool last_words) {
    if (!tty.output_lost.load()) {
        if (last_words) tty.pending += tty.painter->last_words();
        if (tty.taken.load()) tty.pending += tty.painter->leave_screen();
        write_pending(posix_now_ms() + end_write_ms);
        tty.pending.clear();
    }
    restore_modes();
    if (const char* line = lost_line.load()) {
        std::string said = std::string(line) + "\n";
        posix_say_at_end(said);
    }
}

} // namespace

void wake_loop() {
    char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost when this write fails.
    [[maybe_unused]] ssize_t n = write(tty.wake_write, &byte, 1);
}

bool on_loop_thread() { return std::this_thread::get_id() == tty.loop_thread; }

void send(std::string_view bytes) {
    bool written;
    {
        std::lock_guard hold(tty.output_lock);
        tty.pending.append(bytes);
        written = write_pending(0);
    }
    if (!written) hang_up(tty.output_is_terminal ? nullptr : "numbers: lost standard output");
}

bool output_waits() {
    std::lock_guard hold(tty.output_lock);
    return !tty.pending.empty();
}

void write_waiting_output() {
    bool written;
    {
        std::lock_guard hold(tty.output_lock);
        written = write_pending(0);
    }
    if (!written) hang_up(tty.output_is_terminal ? nullptr : "numbers: lost standard output");
}

void take_terminal() {
    enter_raw();
    tty.painter->take_screen();
    tty.taken.store(true);
}

// Ctrl+Z or SIGTSTP: the terminal given back as at an end, then the process stops as SIGTSTP's own
// action stops it (the shell says "Stopped"), until continued, when the terminal is taken again.
// Where nobody could continue it (no job control) the kernel drops the stop and this goes on at once.
void stop_the_job() {
    {
        std::lock_guard hold(tty.output_lock);
        if (!tty.output_lost.load()) {
            tty.pending += tty.painter->leave_screen();
            write_pending(posix_now_ms() + end_write_ms);
            tty.pending.clear(); // the page is drawn whole again when it is taken back
        }
        restore_modes();
    }
    posix_stop_until_continued();
    take_terminal();
}

void hang_up(const char* why) {
    if (!why) why = tty.input_is_terminal ? "numbers: lost the terminal" : "numbers: lost standard output";
    lost_line.store(why);
    system_end(exit_lost_display);
}

// The front end's give_back: the last lines are the loop's, so another thread asks the loop to
// write them and give the terminal back, and waits. The loop never waits on the output, so it
// answers at its next pass; only a loop that makes no pass at all for a while (not one that was
// stopped and goes on) is given up on, and the modes are given back all the same.
void tty_give_back() {
    if (on_loop_thread()) {
        tty.output_lock.lock(); // held for good: nothing after the last lines
        give_terminal_back(true);
        return;
    }
    std::unique_lock hold(tty.end_lock);
    tty.end_asked = true;
    wake_loop();
    unsigned seen = tty.passes.load();
    for (int idle = 0; idle < end_idle_slices;) {
        if (tty.ended.wait_for(hold, std::chrono::milliseconds(end_slice_ms), [] { return tty.given_back; }))
            return;
        unsigned now = tty.passes.load();
        idle = now == seen ? idle + 1 : 0;
        seen = now;
    }
    // Given back here, under the end's lock: the loop neither answers nor takes the modes again.
    tty.given_back = true;
    if (tty.output_lock.try_lock()) {
        give_terminal_back(false);
    } else {
        restore_modes();
    }
}

void answer_end() {
    {
        std::lock_guard hold(tty.end_lock);
        if (!tty.end_asked || tty.given_back) return;
    }
    tty.output_lock.lock(); // held for good
    give_terminal_back(true);
    {
        std::lock_guard hold(tty.end_lock);
        tty.given_back = true;
    }
    tty.ended.notify_all();
    for (;;) pause(); // the thread that asked ends the process
}
