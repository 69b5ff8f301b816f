#include "core/console/line_input.h"

#include "core/console/keyboard.h"
#include "core/console/screen_news.h"
#include "core/console/text_screen.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"

#include <memory>
#include <new>

namespace {

constexpr std::size_t max_line = 255;

struct LineState {
    std::string typed_text;
    std::string accepted_text;
    int pending_spaces = 0;
    std::unique_ptr<TextScreen> start_snapshot;
    std::unique_ptr<TextScreen> redraw_copy;
    std::int16_t saved_row = 1, saved_column = 1;
    std::uint8_t saved_hold = 0;
    std::uint8_t saved_visible = 0;
    std::vector<std::string> fields;
};

// Null when memory ran out, which the caller reports as an error. (A build without exceptions, the
// page's, ends at the failed allocation instead.)
std::unique_ptr<TextScreen> copy_of(const TextScreen& screen) {
#if __cpp_exceptions
    try {
        return std::make_unique<TextScreen>(clone(screen));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
#else
    return std::make_unique<TextScreen>(clone(screen));
#endif
}

// Splits the typed text into fields; false when a byte makes it unacceptable.
bool check(LineState& st, const std::vector<std::string*>& targets) {
    enum Quote { none, open, closed } quote = none;
    std::size_t field = 0;
    st.fields.assign(targets.size(), std::string());
    bool field_started = false;
    for (char c : st.typed_text) {
        if (c == ',' && quote != open) {
            ++field;
            quote = none;
            field_started = false;
            if (field >= targets.size()) return false;
        } else if (c == '"' && !field_started && quote == none) {
            quote = open;
            field_started = true;
        } else if (c == '"' && quote == open) {
            quote = closed;
        } else if (quote == closed) {
            return false;
        } else {
            st.fields[field] += c;
            field_started = true;
        }
    }
    // Only the last field is checked; a text target takes any field.
    *targets[field] = st.fields[field];
    return true;
}

void take_back(LineState& st) {
    if (st.typed_text.empty()) return;
    st.typed_text.pop_back();
    line_edit_erased();
    TextScreen& target = output_target();
    TextScreen& copy = *st.redraw_copy;
    copy_cells_from(copy, *st.start_snapshot);
    set_output_target(copy);
    copy.cursor_row = st.saved_row;
    copy.cursor_column = st.saved_column;
    copy.hold_state = st.saved_hold;
    for (char c : st.typed_text) print_text(std::string_view(&c, 1), false);
    set_output_target(target);
    copy_cells_from(target, copy);
    target.cursor_row = copy.cursor_row.get();
    target.cursor_column = copy.cursor_column.get();
    target.hold_state = copy.hold_state;
    mark_screen_changed();
}

// Keys that move nothing on the line: a line feed, the form and tab controls, the cursor keys'
// control codes.
bool ignored_control(std::uint8_t k) { return k == 10 || k == 11 || k == 12 || (k >= 28 && k <= 31); }

// Where a key leaves the line.
enum class KeyEffect { typed, taken_back, entered };

// What a key (one byte) does to the line: the bell rings, Tab types spaces to the next stop, a
// control moves nothing, Enter ends, Backspace takes the last character back, anything else is
// typed while there is room.
KeyEffect take_key(LineState& st, std::uint8_t k) {
    switch (k) {
    case 7: print_text(std::string(1, char(k)), false); return KeyEffect::typed;
    case 9: st.pending_spaces = int(8 - st.accepted_text.size() % 8); return KeyEffect::typed;
    case 13: return KeyEffect::entered;
    case 8: take_back(st); return KeyEffect::taken_back;
    default:
        if (ignored_control(k) || st.accepted_text.size() >= max_line) return KeyEffect::typed;
        st.typed_text += char(k);
        print_text(std::string(1, char(k)), false);
        line_edit_typed(k);
        return KeyEffect::typed;
    }
}

// The next key: a space still owed to a Tab, else one from the buffer once there is one (empty
// when the stop request came instead, or the entry is an extended key).
std::string next_key(LineState& st) {
    if (st.pending_spaces > 0) {
        --st.pending_spaces;
        return " ";
    }
    // A key entering the buffer and the stop request wake the program thread. One already there
    // is taken at once: no wait for a key.
    awaiting_key(KeyWait::entry);
    if (key_waiting()) awaiting_key(KeyWait::none);
    wait_until(program_wakeup, no_deadline,
               [] { return (key_waiting() && !error_pending()) || host_state.stop_requested.load(); });
    awaiting_key(KeyWait::none);
    return read_key();
}

// Where a front end says the game: what stands above is said first, and the row being typed on
// is said as its typing, after its prompt (the row before the cursor, its blanks kept: "? ").
void begin_saying_the_line(const TextScreen& screen, const LineState& st) {
    if (&screen != &visible_screen) return;
    begin_line_edit(st.saved_row);
    note_screen();
    std::string prompt;
    for (int column = 1; column < st.saved_column; ++column)
        prompt += char(
            screen.cells[std::size_t(st.saved_row - 1) * screen.columns + std::size_t(column - 1)] & 0xFF);
    line_edit_prompt(prompt);
}

} // namespace

void read_line(const std::vector<std::string*>& targets, bool end_line) {
    if (error_pending()) return;
    LineState st;
    TextScreen& screen = output_target();
    st.start_snapshot = copy_of(screen);
    if (!st.start_snapshot) raise_error(516);
    st.redraw_copy = copy_of(screen);
    if (!st.redraw_copy) raise_error(517);
    st.saved_row = screen.cursor_row;
    st.saved_column = screen.cursor_column;
    st.saved_hold = screen.hold_state;
    st.saved_visible = screen.cursor_visible;
    screen.cursor_visible = 1;
    mark_screen_changed();
    for (std::string* t : targets) t->clear();
    begin_saying_the_line(screen, st);

    bool checked = check(st, targets);
    for (;;) {
        if (!checked) {
            // A refused key is shown for a moment and taken back by the redraw.
            take_back(st);
            checked = check(st, targets);
            continue;
        }
        st.accepted_text = st.typed_text;
        std::string key = next_key(st);
        if (host_state.stop_requested.load()) {
            end_line_edit(row_text(screen, st.saved_row), false);
            return;
        }
        if (key.size() != 1) continue;
        if (take_key(st, std::uint8_t(key[0])) == KeyEffect::entered) {
            end_line_edit(row_text(screen, st.saved_row), true);
            if (end_line) print_text("", true);
            screen.cursor_visible = st.saved_visible;
            mark_screen_changed();
            return;
        }
        checked = check(st, targets);
    }
}
