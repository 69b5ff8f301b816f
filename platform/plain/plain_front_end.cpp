// The plain-lines front end: the news of each screen written to standard output as it comes, keys
// read byte by byte from standard input (a terminal or a pipe), a box as lines answered by the
// keys its box takes; sound as in the terminal: OpenAL, or silence where the machine has none.
#include "platform/keys/key_decoder.h"
#include "platform/openal/openal_audio.h"
#include "platform/plain/plain.h"
#include "platform/posix/posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long the rest of an escape sequence may take to arrive before a lone Esc is the Esc key.
constexpr int escape_wait_ms = 100;
// Once input has ended, how often the loop looks whether the program waits for a key in vain.
constexpr int ended_input_look_ms = 200;

// Set up by the first thread before any other runs; then as each field says.
struct Plain {
    bool terminal_in = false; // standard input is a terminal: its modes are ours while we run
    termios saved{};
    std::atomic<bool> raw{false};
    KeyDecoder decoder;
    int wake_read = -1, wake_write = -1; // frame_ready and box_changed wake the loop
    int signals = -1;
    // Held around every write; held for good by the end, so nothing follows its last line.
    std::mutex output_lock;
    std::atomic<bool> output_lost{false};
};
Plain plain;

// The loop's own state. Loop thread only.
struct Loop {
    PlainEcho echo;
    std::string input;
    std::int64_t input_since = 0;
    bool input_ended = false;
    bool end_asked = false; // the game was ended for want of input
    int box_stamp = 0;
    MessageBox box; // the box as last written
};
Loop loop;

void plain_give_back();

// Written at once, unbuffered: a pipe into a log holds no turn back.
void say(std::string_view bytes) {
    if (bytes.empty()) return;
    bool written;
    {
        std::lock_guard hold(plain.output_lock);
        written = posix_write_all(STDOUT_FILENO, bytes);
    }
    if (!written) {
        // Whoever read the lines is gone (a closed pipe, a lost terminal): as a lost display.
        plain.output_lost.store(true);
        plain_give_back();
        posix_end(exit_lost_display);
    }
}

void wake_loop() {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(plain.wake_write, &byte, 1); // a full pipe holds a wake-up
}

termios raw_modes(termios t) {
    // Keys as bytes (Ctrl+C, Ctrl+S and Ctrl+Z among them), no echo; output as the terminal's own,
    // so that a line feed starts a new line.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void enter_raw() {
    if (!plain.terminal_in) return;
    termios t = raw_modes(plain.saved);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
    plain.raw.store(true);
}

// What came since the last look: the screens' lines, then a box opened or its mark moved.
void speak() {
    std::string out = plain_text(port_take_news(), loop.echo);
    MessageBox box;
    int stamp = port_box(box);
    if (stamp != loop.box_stamp) {
        bool same_box =
            stamp != 0 && loop.box_stamp != 0 && box.title == loop.box.title && box.lines == loop.box.lines;
        if (stamp != 0 && !same_box) {
            if (loop.echo.open) out += '\n';
            loop.echo = PlainEcho();
            out += plain_box_text(box);
        } else if (same_box && box.marked != loop.box.marked) {
            out += plain_buttons_text(box);
        }
        loop.box_stamp = stamp;
        loop.box = box;
    }
    say(out);
}

void take_key(const TerminalKey& key) {
    if (key.code == key_suspend) {
        // Where there is job control (a terminal): the stop signal to the whole foreground job,
        // which comes back here as SIGTSTP. From a pipe it is no key.
        if (plain.terminal_in) kill(0, SIGTSTP);
        return;
    }
    MessageBox box;
    if (port_box(box) != 0) return port_box_key(key.code);
    press_terminal_key(key);
}

void decode_input(bool flush) {
    std::vector<TerminalKey> keys;
    loop.input.erase(0, decode_keys(plain.decoder, loop.input, flush, keys));
    for (const TerminalKey& key : keys) take_key(key);
}

void read_input() {
    char bytes[4096];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        loop.input_ended = true;
        decode_input(true);
        return;
    }
    if (loop.input.empty()) loop.input_since = port_now_ms();
    loop.input.append(bytes, std::size_t(n));
    decode_input(false);
}

// Nobody is left to type: a box is declined, and a game that waits for a key ends in order.
void answer_for_ended_input() {
    MessageBox box;
    if (port_box(box) != 0) {
        port_box_key(key_break);
    } else if (port_awaits_key() && !loop.end_asked) {
        loop.end_asked = true;
        say(std::string(loop.echo.open ? "\n" : "") + "numbers: standard input has ended; the game ends\n");
        loop.echo = PlainEcho();
        port_close_requested();
    }
}

void take_signal() {
    switch (int signal = posix_take_signal(plain.signals)) {
    case 0: break;
    case SIGTSTP:
        if (plain.raw.load()) tcsetattr(STDIN_FILENO, TCSADRAIN, &plain.saved);
        posix_stop_until_continued();
        enter_raw();
        break;
    case SIGCONT: enter_raw(); break;
    default: // SIGTERM, SIGINT, SIGQUIT, SIGHUP: an orderly end
        posix_end_for_signal(signal);
        port_end_signal();
        break;
    }
}

bool plain_start(int&, char**) {
    // Every thread started after this inherits the mask: the signals reach the loop alone.
    plain.signals = posix_signal_fd({SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGCONT, SIGTSTP});
    std::signal(SIGPIPE, SIG_IGN); // a write to a reader that is gone fails instead
    int wake[2];
    if (plain.signals < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fputs("numbers: could not set up the events of standard input\n", stderr);
        posix_end(exit_no_display_mode);
    }
    plain.wake_read = wake[0];
    plain.wake_write = wake[1];
    plain.terminal_in = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &plain.saved) == 0;
    plain.decoder.line_feed_is_enter = true;
    port_want_news();
    return true;
}

void plain_open_display() { enter_raw(); }

void plain_run() {
    for (;;) {
        int timeout = -1;
        if (!loop.input.empty())
            timeout = port_delay_ms(loop.input_since + escape_wait_ms);
        else if (loop.input_ended)
            timeout = ended_input_look_ms;
        pollfd fds[3] = {{loop.input_ended ? -1 : STDIN_FILENO, POLLIN, 0},
                         {plain.wake_read, POLLIN, 0},
                         {plain.signals, POLLIN, 0}};
        if (poll(fds, 3, timeout) < 0 && errno != EINTR) posix_end(exit_lost_display);
        if (fds[2].revents & POLLIN) take_signal();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
        if (fds[0].revents & POLLNVAL) loop.input_ended = true; // no standard input at all
        if (!loop.input.empty() && port_now_ms() >= loop.input_since + escape_wait_ms) decode_input(true);
        if (fds[1].revents & POLLIN) {
            char bytes[64];
            while (read(plain.wake_read, bytes, sizeof bytes) > 0) {
            }
        }
        speak();
        if (loop.input_ended) answer_for_ended_input();
    }
}

void plain_give_back() {
    // The first end wins; another thread ending at the same moment waits here for the process to go.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set())
        for (;;) pause();
    plain.output_lock.lock(); // held for good: nothing after the last line
    if (!plain.output_lost.load()) posix_write_all(STDOUT_FILENO, plain_text(port_take_news(), loop.echo));
    if (plain.raw.load()) tcsetattr(STDIN_FILENO, TCSADRAIN, &plain.saved);
}

const FrontEnd plain_front_end = {
    .start = plain_start,
    .audio_open = openal_open,
    .silence_without_device = true,
    .open_display = plain_open_display,
    .run = plain_run,
    .frame_ready = wake_loop, // a print: its lines are noted at the program's next wait
    .box_changed = wake_loop, // the core keeps the box; the loop says it
    .audio_queue = openal_queue,
    .audio_blocks_done = openal_blocks_done,
    .audio_playing = openal_playing,
    .audio_idle = openal_idle,
    .audio_close = openal_close,
    .give_back = plain_give_back,
};

} // namespace

extern const FrontEndEntry plain_front_end_entry = {
    .name = "plain lines",
    .option = "--plain",
    .help = "  --plain     play as plain lines on standard output, each screen's new lines\n"
            "              once: for screen readers, dumb terminals (TERM=dumb) and logs;\n"
            "              keys are read from standard input, a terminal or a pipe\n",
    .toolkit_options_with_value = nullptr,
    .toolkit_flags = nullptr,
    .toolkit_help = "",
    .front_end = &plain_front_end,
    .system = &posix_system,
};
