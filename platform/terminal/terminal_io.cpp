// The terminal the game was started from: its modes, its size, its signals, the loop that takes
// keys and shows frames, message boxes drawn over the page, and the end that leaves the terminal as
// it was found.
#include "platform/posix/posix.h"
#include "platform/terminal/terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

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
    int wake_read = -1, wake_write = -1; // frame_ready and message_box wake the loop through it
    int signals = -1;                    // signalfd: resize, hang-up, termination
    // Held around every write to the terminal and, for good, by the end: a frame is never cut
    // into by the lines that restore the terminal.
    std::mutex output_lock;
    std::atomic<bool> hung_up{false};
};
Terminal terminal;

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
Loop loop;

void wake_loop() {
    char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost when this write fails.
    [[maybe_unused]] ssize_t n = write(terminal.wake_write, &byte, 1);
}

void send(std::string_view bytes) {
    bool written;
    {
        std::lock_guard hold(terminal.output_lock);
        written = posix_write_all(STDOUT_FILENO, bytes);
    }
    if (!written) {
        terminal.hung_up.store(true);
        terminal_give_back();
        posix_end(exit_lost_display);
    }
}

// The key strings this terminal's description names, beside the common sequences.
void read_key_strings(KeyDecoder& decoder) {
    struct Named {
        const char* capability;
        TerminalKey key;
    };
    const Named names[] = {
        {"kcuu1", {key_up_arrow}},    {"kcud1", {key_down_arrow}},  {"kcub1", {key_left_arrow}},
        {"kcuf1", {key_right_arrow}}, {"khome", {key_home}},        {"kend", {key_end}},
        {"kich1", {key_insert}},      {"kdch1", {key_delete}},      {"kpp", {key_page_up}},
        {"knp", {key_page_down}},     {"kcbt", {9, true}},          {"kf1", {function_key(1)}},
        {"kf2", {function_key(2)}},   {"kf3", {function_key(3)}},   {"kf4", {function_key(4)}},
        {"kf5", {function_key(5)}},   {"kf6", {function_key(6)}},   {"kf7", {function_key(7)}},
        {"kf8", {function_key(8)}},   {"kf9", {function_key(9)}},   {"kf10", {function_key(10)}},
        {"kf11", {function_key(11)}}, {"kf12", {function_key(12)}},
    };
    for (const Named& n : names) {
        std::string s = terminfo_string(n.capability);
        // Only sequences: a single byte (a control character) is read as that character.
        if (s.size() > 1 && s[0] == 27) decoder.named.emplace_back(s, n.key);
    }
}

void read_size(int& columns, int& rows) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = page_columns; // a terminal that cannot tell is taken at its word
        rows = page_rows;
    }
}

termios raw_modes(termios t) {
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void enter_raw() {
    termios t = raw_modes(terminal.saved);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
}

// The bytes that give the terminal back as it was: colours reset, the cursor shown, the main screen.
// Where there is no alternate screen the page is cleared, so the shell goes on at the top of a clean
// screen and not in the middle of the page.
std::string giving_back() {
    std::string out = "\x1b[0m\x1b[?25h";
    out += terminal.leave_screen.empty() ? std::string("\x1b[H\x1b[2J") : terminal.leave_screen;
    return out;
}

// ---- the page

void show_size_notice() { send(paint_size_notice(loop.painter, loop.columns, loop.rows)); }

void check_size() {
    read_size(loop.columns, loop.rows);
    bool small = loop.columns < page_columns || loop.rows < least_rows;
    terminal.look.rows = std::min(loop.rows, page_rows);
    if (small) {
        if (!loop.too_small) port_hold(true);
        loop.too_small = true;
        show_size_notice();
        return;
    }
    if (loop.too_small) port_hold(false);
    loop.too_small = false;
    loop.painter.valid = false; // what a resize left on the screen is unknown
    loop.page_stale = true;
}

void present() {
    std::int64_t next = no_frame_due;
    if (port_take_cells(next)) loop.page_stale = true;
    loop.frame_due = next;
    MessageBox view;
    int box_stamp = port_box(view);
    bool box_open = box_stamp != 0;
    if (box_stamp != loop.box_stamp) loop.page_stale = true;
    loop.box_stamp = box_stamp;
    if (loop.too_small || !loop.page_stale) return;
    PageCells cells{};
    port_screen_cells(cells.data(), page_cells);
    CursorView cursor = port_cursor();
    if (box_open) {
        draw_box(cells, view, terminal.look.rows);
        cursor.visible = false;
    }
    loop.page_stale = false;
    std::string bytes = paint_page(loop.painter, terminal.look, cells, cursor);
    if (!bytes.empty()) send(bytes);
}

// ---- keys

void take_key(const TerminalKey& key) {
    if (key.code == key_suspend) {
        // As the terminal itself would on Ctrl+Z: the stop signal to the whole foreground job,
        // which comes back here as SIGTSTP.
        kill(0, SIGTSTP);
        return;
    }
    MessageBox view;
    if (port_box(view) != 0) {
        port_box_key(key.code);
        return;
    }
    // While the page cannot be shown only the end is taken.
    if (loop.too_small && key.code != key_break) return;
    press_terminal_key(key);
}

void decode_input(bool flush) {
    std::vector<TerminalKey> keys;
    std::size_t used = decode_keys(terminal.decoder, loop.input, flush, keys);
    loop.input.erase(0, used);
    for (const TerminalKey& key : keys) take_key(key);
}

// Back from a stop (ours or anyone's): the shell may have put its own modes and screen back
// meanwhile, so the page is taken again and drawn whole.
void take_terminal_back() {
    enter_raw();
    send(terminal.enter_screen + "\x1b[?25l");
    loop.painter.cursor_shown = false;
    loop.painter.valid = false;
    loop.page_stale = true;
    check_size();
}

// Ctrl+Z or SIGTSTP: the terminal given back as at an end, then the process stops as SIGTSTP's own
// action stops it (the shell says "Stopped"), and takes the terminal again once continued. Where
// nobody could continue it (a job without a shell's job control) the kernel drops the stop, and the
// game takes the terminal back at once.
void stop_the_job() {
    {
        std::lock_guard hold(terminal.output_lock);
        posix_write_all(STDOUT_FILENO, giving_back());
        tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved);
    }
    posix_stop_until_continued();
    take_terminal_back();
}

// The terminal went away (an ssh connection dropped): as when the display is lost.
[[noreturn]] void hang_up() {
    terminal.hung_up.store(true);
    terminal_give_back();
    posix_end(exit_lost_display);
}

void read_input() {
    char bytes[4096];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) hang_up();
    if (loop.input.empty()) loop.input_since = port_now_ms();
    loop.input.append(bytes, std::size_t(n));
    decode_input(false);
}

void take_signal() {
    switch (int signal = posix_take_signal(terminal.signals)) {
    case 0: break;
    case SIGWINCH: check_size(); break;
    case SIGHUP: hang_up();
    case SIGTSTP: stop_the_job(); break;
    case SIGCONT: take_terminal_back(); break;
    default: // SIGTERM, SIGINT, SIGQUIT: an orderly end, as a close request
        posix_end_for_signal(signal);
        port_end_signal();
        break;
    }
}

void drain_wake_pipe() {
    char bytes[64];
    while (read(terminal.wake_read, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

bool terminal_start(int&, char**) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("numbers: --terminal plays in a terminal; standard input and output are not one\n",
                   stderr);
        posix_end(exit_no_display_mode);
    }
    const char* name = std::getenv("TERM");
    if (!terminfo_setup()) {
        std::fprintf(stderr, "numbers: the terminal type \"%s\" is not known here\n", name ? name : "");
        posix_end(exit_no_display_mode);
    }
    // Said before a single escape sequence is written (an editor's shell buffer, TERM=dumb).
    if (terminfo_string("cup").empty() || terminfo_string("clear").empty()) {
        std::fprintf(stderr,
                     "numbers: the terminal type \"%s\" cannot place the cursor, which the page needs; "
                     "numbers --plain plays there\n",
                     name ? name : "");
        posix_end(exit_no_display_mode);
    }
    std::setlocale(LC_CTYPE, "");
    terminal.look.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* colour_term = std::getenv("COLORTERM");
    terminal.look.direct_colour =
        colour_term && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
    terminal.look.colours = terminfo_number("colors");
    // NO_COLOR (set and not empty): shown as on a terminal without colours, boxes in reverse video.
    if (const char* no_colour = std::getenv("NO_COLOR"); no_colour && no_colour[0] != 0) {
        terminal.look.colours = 0;
        terminal.look.direct_colour = false;
    }
    for (int i = 0; i < 16; ++i) terminal.look.palette[std::size_t(i)] = port_palette(i);
    terminal.enter_screen = terminfo_string("smcup");
    terminal.leave_screen = terminfo_string("rmcup");
    read_key_strings(terminal.decoder);

    // Every thread started after this inherits the mask: the signals reach the loop alone.
    terminal.signals = posix_signal_fd({SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGCONT, SIGTSTP});
    std::signal(SIGPIPE, SIG_IGN); // a write to a terminal that is gone fails instead
    int wake[2];
    if (terminal.signals < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fputs("numbers: could not set up the terminal's events\n", stderr);
        posix_end(exit_no_display_mode);
    }
    terminal.wake_read = wake[0];
    terminal.wake_write = wake[1];
    return true;
}

void terminal_open_display() {
    tcgetattr(STDIN_FILENO, &terminal.saved);
    enter_raw();
    terminal.raw.store(true);
    send(terminal.enter_screen + "\x1b[?25l");
    loop.painter.cursor_shown = false;
    check_size();
}

void terminal_frame_ready() { wake_loop(); }

void terminal_run() {
    for (;;) {
        std::int64_t due = loop.frame_due;
        if (!loop.input.empty()) due = std::min(due, loop.input_since + escape_wait_ms);
        int timeout = port_delay_ms(due);
        pollfd fds[3] = {
            {STDIN_FILENO, POLLIN, 0}, {terminal.wake_read, POLLIN, 0}, {terminal.signals, POLLIN, 0}};
        if (poll(fds, 3, timeout) < 0 && errno != EINTR) hang_up();
        if (fds[2].revents & POLLIN) take_signal();
        if (fds[0].revents & POLLIN)
            read_input();
        else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            hang_up();
        if (!loop.input.empty() && port_now_ms() >= loop.input_since + escape_wait_ms) decode_input(true);
        if (fds[1].revents & POLLIN) drain_wake_pipe();
        present();
    }
}

void terminal_give_back() {
    // The first end wins; another thread ending at the same moment waits here for the process to go.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set())
        for (;;) pause();
    terminal.output_lock.lock(); // held for good: no frame after the terminal is restored
    if (terminal.raw.load()) {
        posix_write_all(STDOUT_FILENO, giving_back());
        tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved);
    }
    if (terminal.hung_up.load()) std::fputs("numbers: lost the terminal\n", stderr);
}
