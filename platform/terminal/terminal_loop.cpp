// The terminal's loop: keys as the terminal sends them, its signals, and the page shown in it
// (only what changed), with the box the core keeps drawn over it.
#include "platform/posix/posix.h"
#include "platform/terminal/terminal_state.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

Loop loop;

void wake_loop() {
    char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost when this write fails.
    [[maybe_unused]] ssize_t n = write(terminal.wake_write, &byte, 1);
}

namespace {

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

void show_size_notice() { send(paint_size_notice(loop.painter, loop.columns, loop.rows)); }

} // namespace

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

namespace {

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

void read_input() {
    char bytes[4096];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) hang_up();
    if (loop.input.empty()) loop.input_since = port_now_ms();
    loop.input.append(bytes, std::size_t(n));
    decode_input(false);
}

// Back from a stop (ours or anyone's): the shell may have put its own modes and screen back
// meanwhile, so the page is taken again and drawn whole.
void take_terminal_back() {
    enter_our_screen();
    loop.painter.cursor_shown = false;
    loop.painter.valid = false;
    loop.page_stale = true;
    check_size();
}

void take_signal() {
    switch (int signal = posix_take_signal(terminal.signals)) {
    case 0: break;
    case SIGWINCH: check_size(); break;
    case SIGHUP: hang_up();
    case SIGTSTP:
        stop_the_job();
        take_terminal_back();
        break;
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

void terminal_open_display() {
    take_terminal();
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
