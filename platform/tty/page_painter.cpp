// The page, a message box over it, and the size notice, as the bytes a terminal needs. Cursor moves
// and colours are ECMA-48's, which every terminal in use today reads.
#include "core/seam/facts.h"
#include "platform/tty/tty.h"

#include <algorithm>

namespace {

// The text colours' order (blue before red) against the terminal's (red before blue).
constexpr int ansi_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) { out += std::to_string(n); }

void move_to(std::string& out, int row, int column) {
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
}

void append_rgb(std::string& out, std::uint32_t rgb) {
    for (int shift : {16, 8, 0}) {
        out += ';';
        append_number(out, int((rgb >> shift) & 0xFF));
    }
}

// One SGR sequence that sets everything the attribute says, from the terminal's defaults.
void set_attribute(std::string& out, const TerminalLook& look, int attribute) {
    int foreground = attribute & 15, background = (attribute >> 4) & 7;
    out += "\x1b[0";
    if (attribute & 0x80) out += ";5";
    if (look.direct_colour) {
        out += ";38;2";
        append_rgb(out, look.palette[std::size_t(foreground)]);
        out += ";48;2";
        append_rgb(out, look.palette[std::size_t(background)]);
    } else if (look.colours >= 8) {
        if (foreground >= 8 && look.colours < 16) out += ";1";
        out += foreground >= 8 && look.colours >= 16 ? ";9" : ";3";
        append_number(out, ansi_of[foreground & 7]);
        out += ";4";
        append_number(out, ansi_of[background]);
    } else if (background > foreground) {
        out += ";7"; // no colours: dark text on a light ground shows reversed
    }
    out += 'm';
}

void append_character(std::string& out, const TerminalLook& look, std::uint8_t code) {
    if (look.utf8) {
        char bytes[4];
        out.append(bytes, std::size_t(glyph_utf8(code, bytes)));
    } else {
        out += cp437_to_ascii(code);
    }
}

// A button as the box shows it: "[ Yes ]". Strings here are built by appending: GCC 12 warns
// falsely (-Wrestrict) about a literal + string at -O3.
std::string bracketed(const std::string& label) {
    std::string s = "[ ";
    s.append(label).append(" ]");
    return s;
}

constexpr int box_attribute = 0x70;      // black on light grey
constexpr int selected_attribute = 0x1F; // bright white on blue

void put_text(PageCells& cells, int row, int column, std::string_view text, int attribute) {
    for (char c : text) {
        if (row < 0 || row >= page_rows || column < 0 || column >= page_columns) return;
        cells[std::size_t(row * page_columns + column)] = std::uint16_t(std::uint8_t(c) | attribute << 8);
        ++column;
    }
}

} // namespace

std::string paint_page(PainterState& state, const TerminalLook& look, const PageCells& cells,
                       const CursorView& cursor) {
    std::string out;
    if (!state.valid) out += "\x1b[0m\x1b[H\x1b[2J"; // whatever the terminal showed goes
    int row_at = -1, column_at = -1, attribute_at = -1;
    for (int row = 0; row < look.rows; ++row)
        for (int column = 0; column < page_columns; ++column) {
            std::size_t i = std::size_t(row * page_columns + column);
            if (state.valid && state.shown[i] == cells[i]) continue;
            if (row != row_at || column != column_at) move_to(out, row, column);
            int attribute = cells[i] >> 8;
            if (attribute != attribute_at) set_attribute(out, look, attribute);
            append_character(out, look, std::uint8_t(cells[i] & 0xFF));
            state.shown[i] = cells[i];
            attribute_at = attribute;
            row_at = row;
            // After the last column the terminal's cursor waits to wrap: move it explicitly.
            column_at = column + 1 < page_columns ? column + 1 : -1;
        }
    state.valid = true;
    if (cursor.visible) {
        // Writing moved the terminal's cursor; otherwise it stays where the last paint left it.
        bool moved = row_at >= 0 || cursor.row != state.cursor_row || cursor.column != state.cursor_column;
        if (moved && (cursor.row != row_at || cursor.column != column_at))
            move_to(out, cursor.row, cursor.column);
        state.cursor_row = cursor.row;
        state.cursor_column = cursor.column;
        if (!state.cursor_shown) out += "\x1b[?25h";
    } else if (state.cursor_shown) {
        out += "\x1b[?25l";
    }
    state.cursor_shown = cursor.visible;
    return out;
}

std::string paint_size_notice(PainterState& state, int columns, int rows) {
    std::string notice = "numbers needs a terminal of " + std::to_string(page_columns) + " x " +
                         std::to_string(least_rows) + " or more; this one is " + std::to_string(columns) +
                         " x " + std::to_string(rows) + ".";
    state.valid = false;
    state.cursor_shown = false;
    std::string out = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    // Wrapped at spaces to the width there is (a word longer than a line is cut), a line a row.
    std::size_t width = std::size_t(std::max(columns, 1));
    int row = 0;
    for (std::size_t at = 0; at < notice.size() && (rows <= 0 || row < rows); ++row) {
        std::size_t take = std::min(width, notice.size() - at);
        if (at + take < notice.size()) {
            std::size_t space = notice.rfind(' ', at + take);
            if (space != std::string::npos && space > at) take = space - at;
        }
        if (row > 0) move_to(out, row, 0);
        out.append(notice, at, take);
        at += take;
        while (at < notice.size() && notice[at] == ' ') ++at;
    }
    return out;
}

void draw_box(PageCells& cells, const MessageBox& box, int rows) {
    const std::vector<std::string>& lines = box.lines;
    std::string button_row;
    for (int i = 0; i < box.button_count; ++i) {
        if (!button_row.empty()) button_row += "   ";
        button_row += bracketed(box.labels[i]);
    }
    int inner = std::max(int(box.title.size()) + 2, int(button_row.size()));
    for (const std::string& line : lines) inner = std::max(inner, int(line.size()));
    inner = std::min(inner, page_columns - 6);
    int width = inner + 4, height = int(lines.size()) + 4;
    height = std::min(height, rows);
    int top = (rows - height) / 2, left = (page_columns - width) / 2;
    for (int r = 0; r < height; ++r)
        put_text(cells, top + r, left, std::string(std::size_t(width), ' '), box_attribute);
    // The frame in the font's double lines.
    auto cell = [&](int r, int c, std::uint8_t code) {
        cells[std::size_t((top + r) * page_columns + left + c)] = std::uint16_t(code | box_attribute << 8);
    };
    for (int c = 1; c < width - 1; ++c) {
        cell(0, c, 0xCD);
        cell(height - 1, c, 0xCD);
    }
    for (int r = 1; r < height - 1; ++r) {
        cell(r, 0, 0xBA);
        cell(r, width - 1, 0xBA);
    }
    cell(0, 0, 0xC9);
    cell(0, width - 1, 0xBB);
    cell(height - 1, 0, 0xC8);
    cell(height - 1, width - 1, 0xBC);
    std::string title = " ";
    title.append(box.title, 0, std::size_t(inner)).append(" ");
    put_text(cells, top, left + (width - int(title.size())) / 2, title, box_attribute);
    for (std::size_t i = 0; i < lines.size() && int(i) + 4 <= height; ++i)
        put_text(cells, top + 1 + int(i), left + 2, std::string_view(lines[i]).substr(0, std::size_t(inner)),
                 box_attribute);
    int column = left + (width - int(button_row.size())) / 2;
    for (int i = 0; i < box.button_count; ++i) {
        std::string label = bracketed(box.labels[i]);
        put_text(cells, top + height - 2, column, label,
                 i == box.marked ? selected_attribute : box_attribute);
        column += int(label.size()) + 3;
    }
}
