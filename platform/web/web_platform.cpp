#include "platform/web/web_platform.h"

#include "core/host/port.h"

#include <algorithm>
#include <cerrno>
#include <emscripten.h>
#include <iterator>

// The page (page/page.js) and the program share the browser's one thread. The program runs on it
// from main; each of its waits unwinds to the page (ASYNCIFY) and resumes when the page wakes it
// or its time comes. The housekeeping runs from the page's timers. While the program waits, the
// page calls in (keys, frames, timers) only to record and return, never to wait.

// The page's side of a wait: resolves when woken (numbersWake) or after ms (never when negative).
EM_ASYNC_JS(void, web_block, (double ms), { await numbersBlock(ms); });
// Each read is noted for ./bench.sh, which takes the program's wait for the next whole second (the
// time between its first and last read at start-up) out of the load time.
EM_JS(double, web_epoch_ms, (), {
    (window.numbersCalendarReads = window.numbersCalendarReads || []).push(performance.now());
    return Date.now();
});
EM_JS(int, web_local_seconds, (double epoch_ms), {
    const d = new Date(epoch_ms);
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
});
// Files in the browser's storage. Open reads the stored bytes afresh into the page's copy and
// returns its handle (1 and up; -1: refused, -2: no answer in time); each write lands on the
// stored bytes before it returns (1: kept; 0: refused or no answer in time).
EM_ASYNC_JS(int, web_storage_open, (const char* name), { return await numbersFileOpen(UTF8ToString(name)); });
EM_JS(double, web_storage_read, (int handle, void* bytes, double length, double offset),
      { return numbersFileRead(handle, bytes, length, offset); });
EM_ASYNC_JS(int, web_storage_write, (int handle, const void* bytes, double length, double offset),
            { return await numbersFileWrite(handle, bytes, length, offset); });
EM_JS(void, web_storage_close, (int handle), { numbersFileClose(handle); });

namespace {

// What the two loops share with the page. Everything here runs on the browser's one thread.
struct WebHost {
    std::int64_t (*housekeeping_step)() = nullptr;
    const Waiter* housekeeping = nullptr; // the housekeeping's waiter: a wake makes a step due now
    bool in_housekeeping = false;         // a step runs now, called by the page's timer
    int box_answer = -1;                  // the button the page's box was answered with; -1: none yet
    // Blocks handed to the page's audio and played through (the page says as each block ends).
    std::uint64_t audio_queued = 0;
    std::uint64_t audio_played = 0;
};
WebHost web;

// The frame the page shows, from the last take.
struct Shown {
    FrameView frame;
    std::int64_t next_ms = no_frame_due;
};
Shown shown;

std::int64_t web_now_ms() { return std::int64_t(emscripten_get_now()); }

CalendarTime web_calendar_now() {
    double ms = web_epoch_ms();
    auto whole = std::int64_t(ms);
    return {whole / 1000, std::int32_t(whole % 1000), web_local_seconds(ms)};
}

// The program's waits. The housekeeping never waits: its steps return when they are next due.
bool web_wait(Waiter&, std::int64_t deadline_ms, bool (*ready)()) {
    for (;;) {
        if (ready()) return true;
        std::int64_t now = web_now_ms();
        if (now >= deadline_ms) return false;
        web_block(deadline_ms == no_deadline ? -1.0 : double(deadline_ms - now));
    }
}

void web_wake(Waiter& waiter) {
    if (&waiter == web.housekeeping)
        EM_ASM({ numbersHousekeepingDue(0); });
    else
        EM_ASM({ numbersWake(); });
}

void web_sleep(int ms) {
    std::int64_t until = web_now_ms() + ms;
    for (std::int64_t now = web_now_ms(); now < until; now = web_now_ms()) web_block(double(until - now));
}

void web_run_threads(void (*program)(), std::int64_t (*housekeeping_step)(), Waiter& housekeeping) {
    web.housekeeping_step = housekeeping_step;
    web.housekeeping = &housekeeping;
    EM_ASM({ numbersHousekeepingDue(0); });
    program(); // it never returns: its end parks it in a wait
}

bool web_start(int&, char**) { return true; }
// The page's audio starts with the first key, within the browsers' autoplay rules.
AudioStatus web_audio_open() { return AudioStatus::ready; }
// The table lives in the browser's storage under the page's own path; the page chose it.
void web_enter_data_folder() {}
KeyboardState web_keyboard_state() { return {}; }
void web_open_display() {
    EM_ASM({ numbersOpen(); });
}
void web_run() {}
void web_frame_ready() {
    EM_ASM({ numbersFrameReady(); });
}

MessageAnswer web_message_box(const std::string& text, const std::string& title, MessageButtons buttons) {
    web.box_answer = -1;
    EM_ASM({ numbersShowBox(UTF8ToString($0), UTF8ToString($1), $2); }, text.c_str(), title.c_str(),
           buttons == MessageButtons::yes_no ? 1 : 0);
    while (web.box_answer < 0) web_block(-1);
    if (buttons == MessageButtons::ok) return MessageAnswer::ok;
    return web.box_answer == 0 ? MessageAnswer::yes : MessageAnswer::no;
}

bool web_audio_queue(const std::int16_t* frames, int count) {
    if (web.audio_queued - web.audio_played >= audio_queue_depth) return false;
    ++web.audio_queued;
    // The page copies the samples into an audio buffer before it returns.
    EM_ASM({ numbersQueueAudio($0, $1); }, frames, count);
    return true;
}

std::uint64_t web_audio_blocks_done() { return web.audio_played; }
bool web_audio_playing() { return web.audio_queued > web.audio_played; }
void web_audio_idle(bool idle) {
    EM_ASM({ numbersAudioIdle($0); }, idle ? 1 : 0);
}
void web_audio_close() {}
// WebAssembly's integer division by zero traps and stops the module; the page reports the stop.
void web_trap_faults(void (*)(std::int32_t)) {}

int web_file_open(const std::string& name, FileAccess& opened) {
    int handle = web_storage_open(name.c_str());
    if (handle == -1) return EACCES; // the browser refuses this page its storage
    if (handle < 0) return EIO;
    opened = {handle, true, true};
    return 0;
}

std::int64_t web_file_read(int handle, void* bytes, std::int64_t length, std::int64_t offset) {
    return std::int64_t(web_storage_read(handle, bytes, double(length), double(offset)));
}

// A write the browser refuses, or does not finish in time, is the desktop's failed write.
std::int64_t web_file_write(int handle, const void* bytes, std::int64_t length, std::int64_t offset) {
    return web_storage_write(handle, bytes, double(length), double(offset)) == 1 ? length : -EIO;
}

// Every write was kept as it happened: the close only lets another tab at the file.
bool web_file_close(int handle) {
    web_storage_close(handle);
    return true;
}

void web_end(int status) {
    EM_ASM({ numbersEnded($0); }, status);
    // The program stops for good in a wait nothing wakes; a housekeeping step unwinds to the page's
    // timer, which knows the end.
    if (!web.in_housekeeping)
        for (;;) web_block(-1);
    emscripten_exit_with_live_runtime();
}

} // namespace

const Platform web_platform = {
    .start = web_start,
    .audio_open = web_audio_open,
    .enter_data_folder = web_enter_data_folder,
    .keyboard_state = web_keyboard_state,
    .open_display = web_open_display,
    .run_threads = web_run_threads,
    .run = web_run,
    .frame_ready = web_frame_ready,
    .message_box = web_message_box,
    .audio_queue = web_audio_queue,
    .audio_blocks_done = web_audio_blocks_done,
    .audio_playing = web_audio_playing,
    .audio_idle = web_audio_idle,
    .audio_close = web_audio_close,
    .trap_faults = web_trap_faults,
    .now_ms = web_now_ms,
    .calendar_now = web_calendar_now,
    .wait = web_wait,
    .wake = web_wake,
    .sleep = web_sleep,
    .file_open = web_file_open,
    .file_read = web_file_read,
    .file_write = web_file_write,
    .file_close = web_file_close,
    .end = web_end,
};

// What the page calls. None of it waits.
extern "C" {

// The keys that are no character, by the DOM's name for them (KeyboardEvent.code), as the codes the
// desktop hands the port; the page reads the table from here. Pause is Break with Ctrl held.
struct DomKey {
    const char* code;
    std::uint32_t key;
};
const DomKey dom_keys[] = {
    {"Delete", key_delete},
    {"Insert", key_insert},
    {"Home", key_home},
    {"End", key_end},
    {"PageUp", key_page_up},
    {"PageDown", key_page_down},
    {"ArrowLeft", key_left_arrow},
    {"ArrowUp", key_up_arrow},
    {"ArrowRight", key_right_arrow},
    {"ArrowDown", key_down_arrow},
    {"F1", function_key(1)},
    {"F2", function_key(2)},
    {"F3", function_key(3)},
    {"F4", function_key(4)},
    {"F5", function_key(5)},
    {"F6", function_key(6)},
    {"F7", function_key(7)},
    {"F8", function_key(8)},
    {"F9", function_key(9)},
    {"F10", function_key(10)},
    {"F11", key_f11},
    {"F12", key_f12},
    {"ShiftLeft", key_left_shift},
    {"ShiftRight", key_right_shift},
    {"ControlLeft", key_left_ctrl},
    {"ControlRight", key_right_ctrl},
    {"AltLeft", key_left_alt},
    {"AltRight", key_right_alt},
    {"Pause", key_pause},
};

EMSCRIPTEN_KEEPALIVE const char* web_dom_key_name(int i) {
    return i >= 0 && i < int(std::size(dom_keys)) ? dom_keys[i].code : nullptr;
}
EMSCRIPTEN_KEEPALIVE unsigned web_dom_key_code(int i) {
    return i >= 0 && i < int(std::size(dom_keys)) ? dom_keys[i].key : 0;
}
EMSCRIPTEN_KEEPALIVE unsigned web_break_code() { return key_break; }

EMSCRIPTEN_KEEPALIVE int web_key_down(unsigned code) { return port_key_down(code) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void web_key_up(unsigned code) { port_key_up(code); }

EMSCRIPTEN_KEEPALIVE void web_lock_keys(int caps, int num, int scroll) {
    KeyboardState k{};
    k.caps_lock_on = caps != 0;
    k.num_lock_on = num != 0;
    k.scroll_lock_on = scroll != 0;
    port_lock_keys(k);
}

// Shift, Ctrl and Alt as the key event that came with the focus says.
EMSCRIPTEN_KEEPALIVE void web_focus(int gained, int shift, int ctrl, int alt) {
    if (!gained) return port_focus_lost();
    KeyboardState k{};
    k.left_shift = shift != 0;
    k.left_ctrl = ctrl != 0;
    k.left_alt = alt != 0;
    port_focus_gained(k);
}

// 1 when a frame the page has not shown was taken; its pixels and rectangle follow.
EMSCRIPTEN_KEEPALIVE int web_take_frame() {
    FrameView frame;
    bool fresh = port_take_frame(frame, shown.next_ms);
    if (fresh) shown.frame = frame;
    return fresh ? 1 : 0;
}

// Milliseconds until the next frame falls due with nothing else happening; -1: only after a print.
EMSCRIPTEN_KEEPALIVE double web_next_frame_delay() {
    if (shown.next_ms == no_frame_due) return -1;
    return double(std::max<std::int64_t>(0, shown.next_ms - port_now_ms()));
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t* web_frame_pixels() { return shown.frame.pixels; }
EMSCRIPTEN_KEEPALIVE double web_frame_stamp() { return double(shown.frame.stamp); }
EMSCRIPTEN_KEEPALIVE double web_frame_based_on() { return double(shown.frame.based_on); }

// 0 to 5: width, height, and the changed rectangle's x, y, width, height.
EMSCRIPTEN_KEEPALIVE int web_frame_size(int which) {
    const FrameView& f = shown.frame;
    const int values[] = {f.width, f.height, f.dirty_x, f.dirty_y, f.dirty_width, f.dirty_height};
    return which >= 0 && which < 6 ? values[which] : 0;
}

// The place of a 640 x 400 frame in a client area in a full-screen mode: x, y, width or height by
// part (0 to 3), as the desktop places it.
EMSCRIPTEN_KEEPALIVE int web_fit(int client_width, int client_height, int full_screen, int part) {
    FitRect r = port_fit(640, 400, client_width, client_height, full_screen);
    const int parts[] = {r.x, r.y, r.width, r.height};
    return part >= 0 && part < 4 ? parts[part] : 0;
}

EMSCRIPTEN_KEEPALIVE int web_display_held() { return port_display_held() ? 1 : 0; }

// The page shows the cursor over the canvas, blinking on the compositor: no frame for a blink.
EMSCRIPTEN_KEEPALIVE void web_show_own_cursor() { port_show_own_cursor(); }

// 0: shown (1 or 0), 1: column, 2: row, 3: colour 0xRRGGBB, 4: milliseconds into the blink cycle.
EMSCRIPTEN_KEEPALIVE int web_cursor(int which) {
    CursorView c = port_cursor();
    const int values[] = {c.visible ? 1 : 0, c.column, c.row, int(c.colour), c.cycle_ms};
    return which >= 0 && which < 5 ? values[which] : 0;
}

// Full screen (0 to 2) times 2, plus 1 when smoothed.
EMSCRIPTEN_KEEPALIVE int web_present_mode() {
    PresentMode m = port_present_mode();
    return m.full_screen * 2 + (m.smooth ? 1 : 0);
}

// Row 1 to 25 as code page 437 bytes.
EMSCRIPTEN_KEEPALIVE const char* web_screen_row(int row) {
    static char text[128];
    port_screen_row(row, text, sizeof text);
    return text;
}

EMSCRIPTEN_KEEPALIVE void web_box_answered(int button) {
    web.box_answer = button;
    EM_ASM({ numbersWake(); });
}
EMSCRIPTEN_KEEPALIVE void web_audio_blocks_played(double count) { web.audio_played = std::uint64_t(count); }

// One housekeeping step, from the page's timer; milliseconds until the next is due, -1: only when
// woken.
EMSCRIPTEN_KEEPALIVE double web_housekeeping() {
    if (!web.housekeeping_step) return -1;
    web.in_housekeeping = true;
    std::int64_t next = web.housekeeping_step();
    web.in_housekeeping = false;
    if (next == no_deadline) return -1;
    return double(std::max<std::int64_t>(0, next - web_now_ms()));
}

} // extern "C"
