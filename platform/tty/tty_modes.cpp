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

void enter_raw() {
    if (!tty.input_is_terminal) return;
    termios t = raw_modes(tty.saved, tty.painter->raw_output);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
    tty.raw.store(true);
}

// The terminal as it was found: the painter's screen left, then the modes; the caller holds the
// output lock. Where nobody reads the output any more only the modes are given back.
void give_terminal_back(bool last_words) {
    if (!tty.output_lost.load()) {
        std::string out = last_words ? tty.painter->last_words() : std::string();
        if (tty.taken.load()) out += tty.painter->leave_screen();
        if (!posix_write_all(STDOUT_FILENO, out)) tty.output_lost.store(true);
    }
    if (tty.raw.load()) tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.saved);
    if (const char* line = lost_line.load()) std::fprintf(stderr, "%s\n", line);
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
        written = posix_write_all(STDOUT_FILENO, bytes);
    }
    if (!written) {
        tty.output_lost.store(true);
        hang_up(tty.output_is_terminal ? nullptr : "numbers: lost standard output");
    }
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
        if (!tty.output_lost.load()) posix_write_all(STDOUT_FILENO, tty.painter->leave_screen());
        if (tty.raw.load()) tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.saved);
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
// write them and give the terminal back, and waits. A loop that cannot answer (stuck writing to a
// reader that reads no more) is not waited for long: the modes are given back all the same.
void tty_give_back() {
    if (on_loop_thread()) {
        tty.output_lock.lock(); // held for good: nothing after the last lines
        give_terminal_back(true);
        return;
    }
    std::unique_lock hold(tty.end_lock);
    tty.end_asked = true;
    wake_loop();
    if (tty.ended.wait_for(hold, std::chrono::seconds(2), [] { return tty.given_back; })) return;
    // The loop holds the output: the modes, at least, as they were.
    if (tty.output_lock.try_lock()) {
        give_terminal_back(false);
    } else if (tty.raw.load()) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.saved);
    }
}

void answer_end() {
    {
        std::lock_guard hold(tty.end_lock);
        if (!tty.end_asked) return;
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
