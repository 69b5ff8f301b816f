#include "core/console/text_screen.h"

#include "core/console/screen_news.h"
#include "core/runtime/clock.h"
#include "core/runtime/host_state.h"
#include "core/seam/front_end.h"

#include <string>

TextScreen visible_screen = make_text_screen();
static TextScreen* target = &visible_screen;
std::atomic<bool> screen_changed{true};

void mark_screen_changed() {
    if (!screen_changed.exchange(true) && the_front_end->wake) the_front_end->wake();
}

TextScreen make_text_screen(int columns, int rows) {
    TextScreen s;
    s.columns = std::uint16_t(columns);
    s.rows = std::uint16_t(rows);
    // The last row stays outside the print region, so scrolling leaves it alone: 25 rows give a
    // print_bottom of 24.
    s.print_bottom = std::int16_t(rows - 1 < 1 ? 1 : rows - 1);
    s.cells.assign(std::size_t(columns) * std::size_t(rows), Relaxed<std::uint16_t>(blank_cell(s)));
    return s;
}

void reset_text_screens() {
    visible_screen = make_text_screen();
    target = &visible_screen;
    screen_changed.store(true);
}

TextScreen& output_target() { return *target; }
// Keeps a pointer, not a copy, so the screen must outlive its time as the target.
void set_output_target(TextScreen& screen) { target = &screen; }

std::uint8_t text_attribute(const TextScreen& s) {
    // Foreground bit 4 moves to bit 7, above three background bits and the low four foreground
    // bits: foreground 20 on background 1 gives 0x94.
    return std::uint8_t(((s.foreground & 16) << 3) | ((s.background & 7) << 4) | (s.foreground & 15));
}

std::uint16_t blank_cell(const TextScreen& s) { return std::uint16_t(text_attribute(s) << 8 | 32); }

// The loops keep the row's start and length in locals: each cell is an atomic store, after which
// the compiler would otherwise read the record's fields again.
static void fill_row(TextScreen& s, int row, std::uint16_t cell) {
    std::size_t columns = s.columns;
    Relaxed<std::uint16_t>* first = s.cells.data() + std::size_t(row - 1) * columns;
    for (std::size_t i = 0; i < columns; ++i) first[i] = cell;
}

// Rows about to go (a clear, a scroll) reach the news first.
static void note_before_rows_go(const TextScreen& s) {
    // note_screen reads the visible screen whatever the target is, so a scroll on a copy must not
    // reach it.
    if (&s == &visible_screen && screen_news_wanted()) note_screen();
}

void note_screen() {
    if (!screen_news_wanted()) return;
    std::vector<std::string> rows;
    rows.reserve(visible_screen.rows);
    for (int row = 1; row <= visible_screen.rows; ++row) rows.push_back(row_text(visible_screen, row));
    note_rows(rows);
}

static void scroll_up(TextScreen& s) {
    note_before_rows_go(s);
    std::size_t columns = s.columns;
    Relaxed<std::uint16_t>* dst = s.cells.data() + std::size_t(s.print_top - 1) * columns;
    std::size_t count = std::size_t(s.print_bottom - s.print_top) * columns;
    // Copying forward reads each cell before it is overwritten. With print rows 1 to 24, 23 rows
    // of 80 columns move, 1840 cells.
    for (std::size_t i = 0; i < count; ++i) dst[i] = dst[columns + i].get();
    fill_row(s, s.print_bottom, blank_cell(s));
}

// Only the screen the window shows wakes the front end's thread, once per operation: a line
// input's redraw copy and each single character cost nothing.
static void mark_if_visible(const TextScreen& s) {
    if (&s == &visible_screen) mark_screen_changed();
}

static void next_line(TextScreen& s) {
    s.cursor_row += 1;
    s.cursor_column = 1;
    if (s.cursor_row > s.print_bottom) {
        scroll_up(s);
        s.cursor_row = s.print_bottom;
    }
}

static void put_cell_in(TextScreen& s, std::uint8_t code) {
    // Rows and columns count from 1, so row 2, column 3 of 80 is index 82. The cursor must be on
    // the screen here.
    std::size_t index = std::size_t(s.cursor_row - 1) * s.columns + std::size_t(s.cursor_column - 1);
    s.cells[index] = std::uint16_t(text_attribute(s) << 8 | code);
}

void new_line() {
    TextScreen& s = output_target();
    next_line(s);
    mark_if_visible(s);
}

void clear_screen() {
    if (error_pending()) return;
    TextScreen& s = output_target();
    note_before_rows_go(s);
    s.cursor_row = s.print_top;
    s.cursor_column = 1;
    std::uint16_t blank = blank_cell(s);
    for (int row = s.print_top; row <= s.print_bottom; ++row) fill_row(s, row, blank);
    fill_row(s, s.rows, blank);
    mark_if_visible(s);
}

// Prints one byte that is not a control code; returns whether it wrapped to a new line.
static bool print_glyph(TextScreen& s, std::uint8_t c, bool line_follows) {
    put_cell_in(s, c);
    s.cursor_column += 1;
    if (s.cursor_column <= s.columns) return false;
    // With more to print or a line end due, a full row breaks at once. Otherwise the cursor stays
    // on the last column and the break is held, so filling the bottom row does not scroll it yet.
    if (line_follows) {
        next_line(s);
        return true;
    }
    s.cursor_column = std::int16_t(s.columns);
    s.hold_state = 1;
    return false;
}

static void control_code(TextScreen& s, std::uint8_t c) {
    switch (c) {
    case 7:
        mark_if_visible(s); // what was printed before the bell shows during it
        // The bell's quarter second, cut short by the stop request as every other wait is.
        wait_until(program_wakeup, ms_clock() + 250, [] { return host_state.stop_requested.load() != 0; });
        break;
    case 10:
    // Each of these bytes breaks the line, so 13 followed by 10 moves down two rows.
    case 13: next_line(s); break;
    case 11:
        s.cursor_column = 1;
        s.cursor_row = s.print_top;
        break;
    case 12: clear_screen(); break;
    case 28:
        // Above the last print row, a step right from column 80 wraps to column 1 of the next row.
        // On that row or below it, the cursor stops at the last column and nothing scrolls.
        if (s.cursor_row < s.print_bottom) {
            s.cursor_column += 1;
            if (s.cursor_column > s.columns) {
                s.cursor_column = 1;
                s.cursor_row += 1;
            }
        } else if (s.cursor_column < s.columns) {
            s.cursor_column += 1;
        }
        break;
    case 29:
        if (s.cursor_column > 1) {
            s.cursor_column -= 1;
        } else if (s.print_top < s.cursor_row && s.cursor_row <= s.print_bottom) {
            s.cursor_column = std::int16_t(s.columns);
            s.cursor_row -= 1;
        }
        break;
    case 30:
        if (s.print_top < s.cursor_row && s.cursor_row <= s.print_bottom) s.cursor_row -= 1;
        break;
    case 31:
        if (s.print_top <= s.cursor_row && s.cursor_row < s.print_bottom) s.cursor_row += 1;
        break;
    }
}

static bool is_control(std::uint8_t c) {
    return c == 7 || c == 10 || c == 11 || c == 12 || c == 13 || (c >= 28 && c <= 31);
}

void print_text(std::string_view text, bool end_line) {
    if (error_pending()) return;
    TextScreen& s = output_target();
    // Non-empty text pays the held break first. Empty text with end_line just drops it, because
    // the line end below makes that break; otherwise a full row would be followed by two.
    if (s.hold_state == 1) {
        if (!text.empty()) {
            s.hold_state = 0;
            new_line();
        } else if (end_line) {
            s.hold_state = 0;
        }
    }
    bool wrapped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t c = std::uint8_t(text[i]);
        bool last = i + 1 == text.size();
        wrapped = false;
        if (c == 9) {
            // A tab prints spaces up to and including the next column that is a multiple of 8.
            for (;;) {
                // Tested before printing, which moves the cursor: from column 3, six spaces fill
                // columns 3 to 8.
                bool at_stop = s.cursor_column % 8 == 0;
                wrapped = print_glyph(s, 32, end_line || !last);
                if (at_stop) break;
                wrapped = false;
            }
        } else if (is_control(c)) {
            control_code(s, c);
        } else {
            wrapped = print_glyph(s, c, end_line || !last);
        }
    }
    // A wrap on the last byte already ended the line: 80 characters from column 1 of row 1 leave
    // the cursor on row 2, not row 3.
    if (end_line && !wrapped) next_line(s);
    mark_if_visible(s);
}

void make_fit(std::string_view text) {
    TextScreen& s = output_target();
    if (s.hold_state == 1 || s.cursor_column == 1) return;
    // Compares the last column the text would fill: from column 71, ten characters end at 80 and
    // stay, eleven start a new line.
    if (int(s.cursor_column) + int(text.size()) - 1 > int(s.columns)) new_line();
}

TextScreen clone(const TextScreen& s) { return s; }

// Copies cells alone, up to the shorter screen's end; the caller carries over the cursor and
// hold_state, as take_back does.
void copy_cells_from(TextScreen& to, const TextScreen& from) {
    for (std::size_t i = 0; i < to.cells.size() && i < from.cells.size(); ++i)
        to.cells[i] = from.cells[i].get();
    mark_if_visible(to);
}

std::string row_text(const TextScreen& s, int row) {
    std::string text;
    for (int col = 0; col < s.columns; ++col)
        text += char(s.cells[std::size_t(row - 1) * s.columns + col] & 0xFF);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
