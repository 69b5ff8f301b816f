#include "text_front_end.h"

#include "core/seam/facts.h"
#include "core/seam/port.h"

TextView text_view;

namespace {

View last_view; // kept from pass to pass: the boxes are copied again only when they change

void text_wake() { text_view.woken.store(true); }

void draw_page(const View& view) {
    text_view.rows.assign(std::size_t(text_rows), std::string());
    for (std::size_t i = 0; i < view.cells.size(); ++i) {
        char bytes[4];
        int length = glyph_utf8(std::uint8_t(view.cells[i] & 0xFF), bytes);
        text_view.rows[i / std::size_t(text_columns)].append(bytes, std::size_t(length));
    }
    const CursorView& cursor = view.cursor;
    text_view.cursor_row = cursor.visible ? cursor.row + 1 : 0;
    text_view.cursor_column = cursor.visible ? cursor.column + 1 : 0;
    ++text_view.takes;
}

void draw_box(const View& view) {
    text_view.box.clear();
    if (view.boxes.empty()) return;
    const MessageBox& box = view.boxes.back(); // the one on top, which the keys answer
    text_view.box = box.title + "\n";
    for (const std::string& line : box.lines) text_view.box += line + "\n";
    for (int b = 0; b < box.button_count; ++b)
        text_view.box +=
            std::string(b == box.marked ? "[" : " ") + box.labels[b] + (b == box.marked ? "]" : " ");
}

} // namespace

const FrontEnd text_front_end = {.wake = text_wake};

std::int64_t text_front_end_pass() {
    text_view.woken.store(false);
    View& view = last_view;
    port_view(view, ViewForm::cells);
    if (view.fresh) draw_page(view);
    draw_box(view);
    return view.next_ms;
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
    last_view = View();
}
