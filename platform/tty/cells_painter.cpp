// The page as cells with colours (--terminal): the terminal's description read at the start, our
// own screen taken, only what changed painted, the box drawn over the page, and a notice while the
// terminal is too small for the page.
#include "core/seam/facts.h"
#include "platform/posix/posix.h"
#include "platform/tty/tty_state.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// What the painter knows of the terminal and has shown on it. Written by the first thread at the
// start; then the loop thread only.
struct Cells {
    TerminalLook look;
    std::string enter_screen, leave_screen; // the terminal's own strings (terminfo smcup, rmcup);
                                            // empty where it has no alternate screen
    PainterState painter;
    bool too_small = false;
    int columns = 0, rows = 0;
    bool page_stale = true;     // a frame was taken but not shown (boxed, too small)
    std::int64_t frame_due = 0; // the first look at once; then when the port says
    View view;                  // the last view: its boxes are copied again only when they change
};
Cells cells;

[[noreturn]] void refuse(const std::string& why) {
    std::fprintf(stderr, "numbers: %s\n", why.c_str());
    system_end(exit_no_display_mode);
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

void start() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        refuse("--terminal plays in a terminal; standard input and output are not one");
    const char* term = std::getenv("TERM");
    std::string name = std::string("\"") + (term ? term : "") + "\"";
    if (!terminfo_setup()) refuse("the terminal type " + name + " is not known here");
    // Said before a single escape sequence is written (an editor's shell buffer, TERM=dumb).
    if (terminfo_string("cup").empty() || terminfo_string("clear").empty())
        refuse("the terminal type " + name +
               " cannot place the cursor, which the page needs; numbers --plain plays there");
    std::setlocale(LC_CTYPE, "");
    cells.look.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* colour_term = std::getenv("COLORTERM");
    cells.look.direct_colour =
        colour_term && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
    cells.look.colours = terminfo_number("colors");
    // NO_COLOR (set and not empty): shown as on a terminal without colours, boxes in reverse video.
    if (const char* no_colour = std::getenv("NO_COLOR"); no_colour && no_colour[0] != 0) {
        cells.look.colours = 0;
        cells.look.direct_colour = false;
    }
    for (int i = 0; i < 16; ++i) cells.look.palette[std::size_t(i)] = text_palette[i] & 0xFFFFFF;
    cells.enter_screen = terminfo_string("smcup");
    cells.leave_screen = terminfo_string("rmcup");
    read_key_strings(tty.decoder);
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

void check_size() {
    read_size(cells.columns, cells.rows);
    bool small = cells.columns < page_columns || cells.rows < least_rows;
    cells.look.rows = std::min(cells.rows, page_rows);
    if (small) {
        if (!cells.too_small) port_event({.kind = EventKind::cannot_show, .code = 1});
        cells.too_small = true;
        send(paint_size_notice(cells.painter, cells.columns, cells.rows));
        return;
    }
    if (cells.too_small) port_event({.kind = EventKind::cannot_show, .code = 0});
    cells.too_small = false;
    cells.painter.valid = false; // what a resize left on the screen is unknown
    cells.page_stale = true;
}

// At the start and back from a stop (ours or anyone's): the shell may have put its own screen back
// meanwhile, so the page is drawn whole.
void take_screen() {
    send(cells.enter_screen + "\x1b[?25l");
    cells.painter.cursor_shown = false;
    cells.painter.valid = false;
    cells.page_stale = true;
    check_size();
}

// Colours reset, the cursor shown, the main screen. Where there is no alternate screen the page is
// cleared, so the shell goes on at the top of a clean screen and not in the middle of the page.
// Where the terminal says it has one but does not switch (GNU screen with altscreen off), the
// cursor is first put on the line below the page, so the shell goes on under it; where it does
// switch, that line is on the screen given up and nothing of it shows.
std::string leave_screen() {
    std::string out = "\x1b[0m\x1b[?25h";
    if (cells.leave_screen.empty()) return out + "\x1b[H\x1b[2J";
    return out + "\x1b[" + std::to_string(cells.look.rows) + ";1H\r\n" + cells.leave_screen;
}

std::string last_words() { return {}; }

void show() {
    View& view = cells.view;
    int box_stamp = view.box_stamp;
    port_view(view, ViewForm::cells);
    if (view.fresh || view.box_stamp != box_stamp) cells.page_stale = true;
    cells.frame_due = view.next_ms;
    if (cells.too_small || !cells.page_stale) return;
    PageCells page{};
    std::copy_n(view.cells.begin(), std::min<std::size_t>(page.size(), view.cells.size()), page.begin());
    CursorView cursor = view.cursor;
    if (!view.boxes.empty()) { // the one on top: a terminal's page has room for one
        draw_box(page, view.boxes.back(), cells.look.rows);
        cursor.visible = false;
    }
    cells.page_stale = false;
    std::string bytes = paint_page(cells.painter, cells.look, page, cursor);
    if (!bytes.empty()) send(bytes);
}

void note(const char* line) { std::fprintf(stderr, "%s\n", line); }

// While the page cannot be shown only the end is taken.
bool takes_key(const TerminalKey& key) { return !cells.too_small || key.code == key_break; }

std::int64_t due() { return cells.frame_due; }

} // namespace

const Painter cells_painter = {
    .start = start,
    .take_screen = take_screen,
    .leave_screen = leave_screen,
    .last_words = last_words,
    .show = show,
    .note = note,
    .takes_key = takes_key,
    .resized = check_size,
    .due = due,
    .raw_output = true,
    .line_feed_is_enter = false,
};
