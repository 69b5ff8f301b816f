#include "core/seam/port.h"

#include "core/console/font.h"
#include "core/console/frames.h"
#include "core/console/keyboard.h"
#include "core/console/screen_news.h"
#include "core/console/text_screen.h"
#include "core/game/game_state.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"
#include "core/runtime/message_box.h"

#include <algorithm>
#include <climits>
#include <string>

// The cursor and blinking text change phase every 8 slots of this length: about 256 ms each way.
static constexpr int blink_slot_ms = 32;
// A change is rendered this long after the first print that made it, so that a statement's prints
// (a cleared screen and its new text, say) reach the window as one frame.
static constexpr int settle_ms = 2;
// However often the text changes, frames follow at most this often.
static constexpr int render_gap_ms = 16;

// When the front end's thread rendered, and what is due. Written once by start-up (started_ms)
// before the threads start; then the thread that presents alone.
struct Presenter {
    std::int64_t started_ms = 0;
    std::int64_t last_render_ms = INT64_MIN / 2;
    std::int64_t render_due_ms = no_deadline; // a change waits for its frame until then
    bool phase_rendered = false;
    // Alt+Enter's steps. The front end's thread, which takes the keys.
    PresentMode mode;
    // The one frame, rendered over itself, and the stamp of the last one handed out.
    Frame frame;
    std::uint64_t taken = 0;
};
static Presenter presenter;

// Pause: nothing new is shown until the key that ends it.
static bool display_held() { return (host_state.paused.load() & paused_by_key) != 0; }

void start_presenter() { presenter.started_ms = ms_clock(); }

void reset_port() { presenter = Presenter(); }

int port_delay_ms(std::int64_t due_ms) {
    if (due_ms == no_frame_due) return -1;
    return int(std::clamp<std::int64_t>(due_ms - ms_clock(), 0, 60000));
}

// windowed, stretched, stretched smoothed, aspect kept, aspect kept smoothed, and back.
static void step_present_mode(PresentMode& m) {
    if (m.full_screen == 2 && m.smooth) {
        m.full_screen = 0;
    } else if (!m.smooth && m.full_screen != 0) {
        m.smooth = true;
    } else {
        m.full_screen += 1;
        m.smooth = false;
    }
}

static bool key_went_down(std::uint32_t code, bool ctrl_down) {
    bool held = display_held();
    KeyAction action = key_down(code, ctrl_down);
    // The key that ends a Pause: what changed meanwhile is taken now (the platform may be asleep).
    if (held && !display_held() && the_front_end->wake) the_front_end->wake();
    if (action != KeyAction::full_screen_step) return false;
    step_present_mode(presenter.mode);
    return true;
}

static void ask_to_close() {
    host_state.close_requested.fetch_or(1);
    wake(housekeeping_wakeup);
}

// The front end cannot show the page: the program waits at its next checkpoint until released.
static void hold_program(bool held) {
    if (held) {
        host_state.paused.fetch_or(paused_by_platform);
        host_state.event_pending.store(1);
    } else {
        host_state.paused.fetch_and(std::uint8_t(~paused_by_platform));
    }
    wake(program_wakeup);
}

// What each kind of event does; only a key press can change the present mode (Alt+Enter).
bool EventKind::key_down(const Event& e) { return key_went_down(e.code, e.ctrl); }
bool EventKind::key_up(const Event& e) {
    ::key_up(e.code);
    return false;
}
bool EventKind::locks(const Event& e) {
    sync_lock_keys(e.keyboard);
    return false;
}
bool EventKind::focus_lost(const Event&) {
    release_held_keys();
    return false;
}
bool EventKind::focus_gained(const Event& e) {
    set_held_modifiers(e.keyboard);
    return false;
}
bool EventKind::close_asked(const Event&) {
    ask_to_close();
    return false;
}
bool EventKind::end_signal(const Event&) {
    decline_boxes();
    ask_to_close();
    return false;
}
bool EventKind::box_key(const Event& e) {
    kept_box_key(e.code);
    return false;
}
bool EventKind::box_button(const Event& e) {
    kept_box_button(int(e.code));
    return false;
}
bool EventKind::box_failed(const Event&) {
    kept_box_failed();
    return false;
}
bool EventKind::alert(const Event& e) {
    keep_alert(e.text ? e.text : "", "Alert");
    return false;
}
bool EventKind::keys_at_open(const Event& e) {
    fill_held_keys(e.keyboard);
    return false;
}
bool EventKind::cannot_show(const Event& e) {
    hold_program(e.code != 0);
    return false;
}
bool EventKind::fault(const Event& e) {
    raise_error(std::int32_t(e.code));
    return false;
}

bool port_event(const Event& e) { return e.kind(e); }

KeyTaker port_key_taker() {
    if (box_open()) return KeyTaker::box;
    return program_wants_key() ? KeyTaker::program : KeyTaker::nobody;
}

// A change of the text is taken this settle time after it, and at most once a render gap.
static bool change_due(Presenter& p, std::int64_t now) {
    if (screen_changed.load() && p.render_due_ms == no_deadline)
        p.render_due_ms = std::max(now + settle_ms, p.last_render_ms + render_gap_ms);
    return now >= p.render_due_ms;
}

// Clears the changed flag, so the first print after this point asks for the next frame.
static void change_taken(Presenter& p, std::int64_t now) {
    screen_changed.store(false);
    p.last_render_ms = now;
    p.render_due_ms = no_deadline;
}

static bool take_cells(std::int64_t& next_ms) {
    Presenter& p = presenter;
    next_ms = no_frame_due;
    if (display_held()) return false; // Pause shows nothing new until the key that ends it
    std::int64_t now = ms_clock();
    bool due = change_due(p, now);
    if (due) change_taken(p, now);
    if (p.render_due_ms != no_deadline) next_ms = p.render_due_ms;
    return due;
}

static bool take_frame(FrameView& out, std::int64_t& next_ms) {
    Presenter& p = presenter;
    // Pause shows nothing new, the cursor's blink included, until the key that ends it.
    if (display_held()) {
        next_ms = no_frame_due;
        return false;
    }
    std::int64_t now = ms_clock();
    auto slots = std::uint32_t((now - p.started_ms) / blink_slot_ms);
    bool phase = (slots & 8) != 0;
    bool blinks = screen_blinks(visible_screen);
    if (change_due(p, now) || (blinks && phase != p.phase_rendered)) {
        change_taken(p, now); // before the render: a print during it must mark a change again
        render_frame(visible_screen, p.frame, phase);
        p.phase_rendered = phase;
    }
    next_ms = p.render_due_ms;
    if (blinks) next_ms = std::min(next_ms, p.started_ms + std::int64_t((slots | 7) + 1) * blink_slot_ms);
    if (next_ms == no_deadline) next_ms = no_frame_due;

    if (p.frame.stamp == 0 || p.frame.stamp == p.taken) return false;
    p.taken = p.frame.stamp;
    const Frame& f = p.frame;
    out.pixels = f.pixels.data();
    out.width = f.width;
    out.height = f.height;
    out.stamp = f.stamp;
    out.based_on = f.based_on;
    out.dirty_x = f.dirty_x;
    out.dirty_y = f.dirty_y;
    out.dirty_width = f.dirty_width;
    out.dirty_height = f.dirty_height;
    return true;
}

static CursorView cursor_now() {
    CursorView c;
    const TextScreen& s = visible_screen;
    c.column = s.cursor_column - 1;
    c.row = s.cursor_row - 1;
    c.visible =
        s.cursor_visible != 0 && c.column >= 0 && c.column < s.columns && c.row >= 0 && c.row < s.rows;
    if (c.visible) {
        std::uint16_t cell = s.cells[std::size_t(c.row * s.columns + c.column)].get();
        c.colour = text_palette[(cell >> 8) & 15] & 0xFFFFFF;
    }
    // The phase is bit 3 of 32 ms slots since start-up, as take_frame counts them.
    std::int64_t cycle = 16 * blink_slot_ms;
    c.cycle_ms = int(((ms_clock() - presenter.started_ms) % cycle + cycle) % cycle);
    return c;
}

FitRect port_fit(int frame_width, int frame_height, int client_width, int client_height, int full_screen) {
    FitRect r{0, 0, client_width, client_height};
    if (frame_width == client_width && frame_height == client_height) return r;
    if (full_screen == 0) {
        r.width = frame_width;
        r.height = frame_height;
    } else if (full_screen == 2 && frame_height > 0 && client_height > 0) {
        float frame_ratio = float(frame_width) / float(frame_height);
        float client_ratio = float(client_width) / float(client_height);
        if (client_ratio > frame_ratio) {
            r.width = int(float(client_height) * frame_ratio);
            r.x = client_width / 2 - r.width / 2;
        } else if (client_ratio < frame_ratio) {
            r.height = int(float(client_width) / frame_ratio);
            r.y = client_height / 2 - r.height / 2;
        }
    }
    return r;
}

int port_screen_row(int row, char* out, int size) {
    if (size <= 0) return 0;
    std::string bytes =
        row >= 1 && row <= visible_screen.rows ? row_text(visible_screen, row) : std::string();
    std::string text;
    for (char c : bytes) {
        std::size_t before = text.size();
        append_utf8(text, std::uint8_t(c) < 32 ? U' ' : glyph_unicode(std::uint8_t(c)));
        if (int(text.size()) > size - 1) {
            text.resize(before);
            break;
        }
    }
    std::copy_n(text.data(), text.size(), out);
    out[text.size()] = 0;
    return int(text.size());
}

void ViewForm::pixels(View& out) { out.fresh = take_frame(out.frame, out.next_ms); }

void ViewForm::lines(View& out) {
    out.news = take_news();
    out.fresh = !out.news.empty();
    out.next_ms = no_frame_due;
}

void ViewForm::cells(View& out) {
    out.fresh = take_cells(out.next_ms);
    std::size_t n = std::min(out.cells.size(), visible_screen.cells.size());
    for (std::size_t i = 0; i < n; ++i) out.cells[i] = visible_screen.cells[i].get();
}

void port_view(View& out, void (*form)(View&)) {
    out.held = display_held();
    out.mode = presenter.mode;
    form(out);
    out.cursor = cursor_now();
    out.box_stamp = kept_boxes(out.boxes, out.box_stamp);
}
