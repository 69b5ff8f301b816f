// The terminal's modes, start to end: what start-up reads of it, raw keys and the alternate
// screen, a stop and the way back, a hang-up, and the end that leaves it as it was found.
#include "platform/posix/posix.h"
#include "platform/terminal/terminal_state.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

Terminal terminal;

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

// The bytes that give the terminal back as it was: colours reset, the cursor shown, the main screen.
// Where there is no alternate screen the page is cleared, so the shell goes on at the top of a clean
// screen and not in the middle of the page.
std::string giving_back() {
    std::string out = "\x1b[0m\x1b[?25h";
    out += terminal.leave_screen.empty() ? std::string("\x1b[H\x1b[2J") : terminal.leave_screen;
    return out;
}

void enter_our_screen() {
    enter_raw();
    send(terminal.enter_screen + "\x1b[?25l");
}

// Ctrl+Z or SIGTSTP: the terminal given back as at an end, then the process stops as SIGTSTP's own
// action stops it (the shell says "Stopped"), until continued. Where nobody could continue it (a
// job without a shell's job control) the kernel drops the stop, and this returns at once.
void stop_the_job() {
    {
        std::lock_guard hold(terminal.output_lock);
        posix_write_all(STDOUT_FILENO, giving_back());
        tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved);
    }
    posix_stop_until_continued();
}

// The terminal went away (an ssh connection dropped): as when the display is lost.
[[noreturn]] void hang_up() {
    terminal.hung_up.store(true);
    terminal_give_back();
    posix_end(exit_lost_display);
}

namespace {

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

termios raw_modes(termios t) {
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

} // namespace

void enter_raw() {
    termios t = raw_modes(terminal.saved);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
}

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

void take_terminal() {
    tcgetattr(STDIN_FILENO, &terminal.saved);
    enter_raw();
    terminal.raw.store(true);
    send(terminal.enter_screen + "\x1b[?25l");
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
