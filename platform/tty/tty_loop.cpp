// The loop over standard input: keys as a terminal (or a pipe) sends them, the terminal's signals,
// the wake-ups of a new frame or box, and the painter after each pass.
#include "platform/posix/posix.h"
#include "platform/tty/tty_state.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Loop loop;

namespace {

// Once input has ended, how often the loop looks whether the program waits for a key in vain.
constexpr int ended_input_look_ms = 200;
// While keys from a file or a pipe wait, how often the loop looks whether the program takes one
// (taking a key need not change the screen, which would wake the loop).
constexpr int waiting_keys_look_ms = 10;

void take_key(const TerminalKey& key) {
    if (key.code == key_suspend) {
        // As the terminal itself would on Ctrl+Z: the stop signal to the whole foreground job,
        // which comes back here as SIGTSTP. From a pipe there is no job to stop: no key.
        if (tty.input_is_terminal) kill(0, SIGTSTP);
        return;
    }
    if (port_key_taker() == KeyTaker::box)
        return (void)port_event({.kind = EventKind::box_key, .code = key.code});
    if (!tty.painter->takes_key(key)) return;
    press_terminal_key(key);
}

// A person's keys go in as they come, and what the buffer cannot hold is lost as on a PC; keys
// from a file or a pipe wait until the program takes a key (or a box is open), one at a time.
void hand_keys() {
    while (!loop.keys.empty() && port_key_taker() != KeyTaker::nobody) {
        TerminalKey key = loop.keys.front();
        loop.keys.pop_front();
        take_key(key);
    }
}

void decode_input(bool flush) {
    std::vector<TerminalKey> keys;
    loop.input.erase(0, decode_keys(tty.decoder, loop.input, flush, keys));
    if (tty.input_is_terminal) {
        for (const TerminalKey& key : keys) take_key(key);
        return;
    }
    loop.keys.insert(loop.keys.end(), keys.begin(), keys.end());
    hand_keys();
}

// A terminal that reads nothing more has hung up; a pipe or file has simply ended.
void input_gone() {
    if (tty.input_is_terminal) hang_up();
    loop.input_ended = true;
    decode_input(true);
}

void read_input() {
    char bytes[4096];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) return input_gone();
    if (loop.input.empty()) loop.input_since = the_system->now_ms();
    loop.input.append(bytes, std::size_t(n));
    decode_input(false);
}

// Nobody is left to type: a box is declined, and a game that waits for a key that will not come
// (awaited: seen before its news was taken) ends in order.
void answer_for_ended_input(bool awaited) {
    if (port_key_taker() == KeyTaker::box) {
        port_event({.kind = EventKind::box_key, .code = key_break});
    } else if (awaited && !loop.close_asked) {
        loop.close_asked = true;
        tty.painter->note("numbers: standard input has ended; the game ends");
        port_event({.kind = EventKind::close_asked});
    }
}

void take_signal() {
    switch (int signal = posix_take_signal(tty.signals)) {
    case 0: break;
    case SIGWINCH:
        if (tty.painter->resized) tty.painter->resized();
        break;
    case SIGTSTP: stop_the_job(); break;
    case SIGCONT: take_terminal(); break; // stopped by someone else: the shell may have the screen
    default: // SIGTERM, SIGINT, SIGQUIT, SIGHUP: an orderly end, as a close request
        posix_end_for_signal(signal);
        port_event({.kind = EventKind::end_signal});
        break;
    }
}

void drain_wake_pipe() {
    char bytes[64];
    while (read(tty.wake_read, bytes, sizeof bytes) > 0) {
    }
}

bool end_asked() {
    std::lock_guard hold(tty.end_lock);
    return tty.end_asked;
}

[[noreturn]] void fail_start(const char* line) {
    std::fprintf(stderr, "numbers: %s\n", line);
    system_end(exit_no_display_mode);
}

} // namespace

bool tty_start(const Painter& painter) {
    tty.loop_thread = std::this_thread::get_id();
    tty.painter = &painter;
    // Nothing can be shown without an output: as when whoever read it went away.
    if (posix_stream_was_closed(STDOUT_FILENO)) {
        std::fputs("numbers: lost standard output\n", stderr);
        system_end(exit_lost_display);
    }
    tty.output_is_terminal = isatty(STDOUT_FILENO);
    // Written without ever waiting, so that the loop that reads the end signals is never held by
    // a terminal or pipe that does not drain.
    if (int out = posix_open_nonblocking(STDOUT_FILENO); out >= 0) tty.out = out;
    painter.start();
    tty.input_is_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &tty.saved) == 0;
    tty.decoder.line_feed_is_enter = painter.line_feed_is_enter;
    // Every thread started after this inherits the mask: the signals reach the loop alone.
    tty.signals = posix_signal_fd({SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGCONT, SIGTSTP});
    if (tty.signals < 0) fail_start("could not read the terminal's signals (signalfd)");
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) fail_start("could not make the loop's wake-up pipe");
    tty.wake_read = wake[0];
    tty.wake_write = wake[1];
    return true;
}

void tty_open_display() {
    posix_start_up();
    take_terminal();
}

void tty_run() {
    for (;;) {
        std::int64_t due = tty.painter->due();
        if (!loop.input.empty()) due = std::min(due, loop.input_since + escape_wait_ms);
        int timeout = port_delay_ms(due);
        if (loop.input_ended && (timeout < 0 || timeout > ended_input_look_ms)) timeout = ended_input_look_ms;
        if (!loop.keys.empty() && (timeout < 0 || timeout > waiting_keys_look_ms))
            timeout = waiting_keys_look_ms;
        // Nothing more is read from a file or a pipe while keys from it still wait.
        bool reading = !loop.input_ended && loop.keys.empty();
        bool output_kept = output_waits();
        pollfd fds[4] = {{reading ? STDIN_FILENO : -1, POLLIN, 0},
                         {tty.wake_read, POLLIN, 0},
                         {tty.signals, POLLIN, 0},
                         {output_kept ? tty.out : -1, POLLOUT, 0}};
        if (poll(fds, 4, timeout) < 0 && errno != EINTR) {
            static char why[160];
            std::snprintf(why, sizeof why, "numbers: cannot wait for input (poll): %s", std::strerror(errno));
            hang_up(why);
        }
        tty.passes.fetch_add(1);
        if (fds[2].revents & POLLIN) take_signal();
        if (fds[3].revents) write_waiting_output();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
        if (fds[0].revents & POLLNVAL) input_gone(); // no standard input at all
        if (!loop.input.empty() && the_system->now_ms() >= loop.input_since + escape_wait_ms)
            decode_input(true);
        if (fds[1].revents & POLLIN) drain_wake_pipe();
        if (end_asked()) answer_end();
        hand_keys();
        // Read before the news is taken: what the program said before it began to wait is said
        // before the line that its input has ended.
        bool awaited = port_key_taker() == KeyTaker::program; // and no key handed in is on its way to it
        // Nothing new is made while the output has no room for what is kept: the page is painted
        // from what was shown, the news wait in the program, and the loop goes on reading signals.
        if (!output_waits()) tty.painter->show();
        if (loop.input_ended && loop.keys.empty()) answer_for_ended_input(awaited);
    }
}
