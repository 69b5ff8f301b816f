#include "text_front_end.h"

#include "core/seam/facts.h"
#include "core/seam/port.h"

TextView text_view;

namespace {

void text_wake() { text_view.woken.store(true); }

void draw_page() {
    std::vector<std::uint16_t> cells(std::size_t(text_columns * text_rows));
    int n = port_screen_cells(cells.data(), int(cells.size()));
    text_view.rows.assign(std::size_t(text_rows), std::string());
    for (int i = 0; i < n; ++i) {
        char bytes[4];
        int length = glyph_utf8(std::uint8_t(cells[std::size_t(i)] & 0xFF), bytes);
        text_view.rows[std::size_t(i / text_columns)].append(bytes, std::size_t(length));
    }
    CursorView cursor = port_cursor();
    text_view.cursor_row = cursor.visible ? cursor.row + 1 : 0;
    text_view.cursor_column = cursor.visible ? cursor.column + 1 : 0;
    ++text_view.takes;
}

void draw_box() {
    MessageBox box;
    text_view.box.clear();
    if (port_box(box) == 0) return;
    text_view.box = box.title + "\n";
    for (const std::string& line : box.lines) text_view.box += line + "\n";
    for (int b = 0; b < box_button_count(box); ++b)
        text_view.box += std::string(b == box.marked ? "[" : " ") + box_button_label(box, b) +
                         (b == box.marked ? "]" : " ");
}

} // namespace

const FrontEnd text_front_end = {.wake = text_wake};

std::int64_t text_front_end_pass() {
    text_view.woken.store(false);
    std::int64_t next = no_frame_due;
    if (port_take_cells(next)) draw_page();
    draw_box();
    return next;
}

void text_front_end_key(std::uint32_t code) {
    port_event({.kind = EventKind::key_down, .code = code});
    port_event({.kind = EventKind::key_up, .code = code});
}

void reset_text_view() {
    text_view.woken.store(false);
    text_view.rows.clear();
    text_view.cursor_row = text_view.cursor_column = 0;
    text_view.box.clear();
    text_view.takes = 0;
}
