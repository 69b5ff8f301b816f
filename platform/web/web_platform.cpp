// The browser: both halves of the seam on the page's one thread (page/page.js). The system: the
// page's clock, waits that yield to the page (ASYNCIFY), the browser's storage for the table. The
// front end: a canvas, the page's key events, Web Audio and a dialog for the boxes.
#include "core/seam/facts.h"
#include "core/seam/port.h"
#include "core/seam/sound.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <emscripten.h>
#include <iterator>
#include <vector>

// The page (page/page.js) and the program share the browser's one thread. The program runs on it
// from main; each of its waits unwinds to the page (ASYNCIFY) and resumes when the page wakes it
// or its time comes. The housekeeping runs from the page's timers. While the program waits, the
// page calls in (keys, frames, timers) only to record and return, never to wait.

// The page's side of a wait: resolves when woken (numbersWake) or after ms (never when negative).
EM_ASYNC_JS(void, web_block, (double ms), { await numbersBlock(ms); });
#ifdef NUMBERS_WEB_MEASURE
// Each read is noted for ./bench.sh, which takes the program's wait for the next whole second (the
// time between its first and last read at start-up) out of the load time.
EM_JS(double, web_epoch_ms, (), {
    (window.numbersCalendarReads = window.numbersCalendarReads || []).push(performance.now());
    return Date.now();
});
#else
EM_JS(double, web_epoch_ms, (), { return Date.now(); });
#endif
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
    // Blocks handed to the page's audio and played through (the page says as each block ends).
    std::uint64_t audio_queued = 0;
    std::uint64_t audio_played = 0;
};
WebHost web;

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
    program(); // it never returns: its end drops its stack
}

void web_open_display() {
    EM_ASM({ numbersOpen(); });
}
void web_frame_ready() {
    EM_ASM({ numbersFrameReady(); });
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

// The page's sound: Web Audio, started with the first key within the browsers' autoplay rules.
const SoundOutput web_sound = {
    .queue = web_audio_queue,
    .played = web_audio_blocks_done,
    .playing = web_audio_playing,
    .idle = web_audio_idle,
};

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

// Every write was kept as it happened (or failed as it happened): the close only lets another tab at
// the file.
bool web_file_close(int handle) {
    web_storage_close(handle);
    return true;
}

// The program's stack, or a housekeeping step's, is dropped and the page's loop goes on, the end
// said: no end waits, so that the housekeeping, which must never wait, may end too.
void web_end(int status) {
    if (status != end_under_way) EM_ASM({ numbersEnded($0); }, status);
    emscripten_exit_with_live_runtime();
}

// A line for the console, as the runtime's printErr (the page's console.warn) takes it: a call a line.
EM_JS(void, web_say_line, (const char* text), {
    for (const line of UTF8ToString(text).split("\n")) err(line);
});
// Straight to the runtime, not through the C library's stderr: no stdio code in the page.
void web_say(const std::string& line) { web_say_line(line.c_str()); }

} // namespace

// The table lives in the browser's storage under the page's own path: no folder to enter.
// WebAssembly's integer division by zero traps and stops the module; the page reports the stop, so
// there is no fault to route.
const System web_system = {
    .now_ms = web_now_ms,
    .calendar_now = web_calendar_now,
    .wait = web_wait,
    .wake = web_wake,
    .sleep = web_sleep,
    .run_threads = web_run_threads,
    .file_open = web_file_open,
    .file_read = web_file_read,
    .file_write = web_file_write,
    .file_close = web_file_close,
    .say = web_say,
    .end = web_end,
};

// The page reports no held keys at start; its audio starts with the first key, within the
// browsers' autoplay rules; its events come from the browser's own loop. A box is the core's: the
// program waits for its answer in its own wait (which yields to the page), the page learns of it
// from the frame's facts and shows it as a dialog.
const FrontEnd web_front_end = {
    .open_display = web_open_display,
    .wake = web_frame_ready,
    .says_news = true,  // the page's reader says what each screen brings
    .own_cursor = true, // over the canvas, blinking on the compositor: no frame for a blink
};

// The page has no command line: this is the one front end of its build.
extern const FrontEndEntry web_front_end_entry = {
    .name = "page",
    .option = "",
    .help = "",
    .toolkit_options_with_value = nullptr,
    .toolkit_flags = nullptr,
    .toolkit_help = "",
    .front_end = &web_front_end,
    .system = &web_system,
    .sound = &web_sound,
};

// What the page calls. None of it waits.
extern "C" {

// The keys that are no character, by the DOM's name for them (KeyboardEvent.code), as the codes the
// desktop hands the port.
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

// Where the page writes a key event's code and key, each as UTF-8 ending in a 0 byte.
char key_event_text[2][64];
EMSCRIPTEN_KEEPALIVE char* web_key_event_text(int which) { return key_event_text[which & 1]; }

// The key event the page wrote as the port's code, from its code (the key's place) and key (what
// it types): the named keys by place, characters as themselves; 0 for a key the game has no code
// for.
EMSCRIPTEN_KEEPALIVE unsigned web_key_code() {
    const char* dom_code = key_event_text[0];
    const char* key = key_event_text[1];
    for (const DomKey& k : dom_keys)
        if (std::strcmp(k.code, dom_code) == 0) return k.key;
    const struct {
        const char* key;
        unsigned code;
    } named[] = {{"Enter", 13}, {"Backspace", 8}, {"Escape", 27}, {"Tab", 9}};
    for (const auto& n : named)
        if (std::strcmp(n.key, key) == 0) return n.code;
    // One character below 128: its code (the page's key strings are UTF-8).
    if (key[0] != 0 && key[1] == 0 && (unsigned char)key[0] < 128) return (unsigned char)key[0];
    return 0;
}

EMSCRIPTEN_KEEPALIVE int web_key_down(unsigned code, int ctrl) {
    return port_event({.kind = EventKind::key_down, .code = code, .ctrl = ctrl != 0}) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void web_key_up(unsigned code) { port_event({.kind = EventKind::key_up, .code = code}); }

EMSCRIPTEN_KEEPALIVE void web_lock_keys(int caps, int num, int scroll) {
    KeyboardState k{};
    k.caps_lock_on = caps != 0;
    k.num_lock_on = num != 0;
    k.scroll_lock_on = scroll != 0;
    port_event({.kind = EventKind::locks, .keyboard = k});
}

// Shift, Ctrl and Alt as the key event that came with the focus says.
EMSCRIPTEN_KEEPALIVE void web_focus(int gained, int shift, int ctrl, int alt) {
    if (!gained) return (void)port_event({.kind = EventKind::focus_lost});
    KeyboardState k{};
    k.left_shift = shift != 0;
    k.left_ctrl = ctrl != 0;
    k.left_alt = alt != 0;
    port_event({.kind = EventKind::focus_gained, .keyboard = k});
}

// The facts of one frame for the page, as 32-bit words (page.js reads them by these places).
struct PageFrame {
    std::int32_t fresh;                     // 0: a frame the page has not shown was taken
    std::int32_t width, height;             // 1, 2
    std::int32_t x, y, w, h;                // 3 to 6: the rectangle to paint (all of it: drawn whole)
    std::uint32_t pixels;                   // 7: the rectangle's RGBA bytes, row by row, w * 4 a row
    std::int32_t next_delay;                // 8: milliseconds until the next take; -1: only after a print
    std::int32_t held;                      // 9: Pause holds the display (and the cursor's blink)
    std::int32_t cursor_shown;              // 10
    std::int32_t cursor_column, cursor_row; // 11, 12: 0-based cell
    std::uint32_t cursor_colour;            // 13: 0xRRGGBB
    std::int32_t cursor_cycle_ms;           // 14: where the blink is in its 512 ms cycle
    std::int32_t present_mode;              // 15: full screen (0 to 2) times 2, plus 1 when smoothed
    std::int32_t box;                       // 16: the open box's number (a new one is a new box); 0: none
    std::int32_t box_marked;                // 17: its marked button
};
PageFrame page_frame;
std::uint64_t painted_stamp = 0; // the last frame handed to the page, which paints every one
// The rectangle as the canvas takes it (ImageData's RGBA bytes), so that the page copies it
// whole instead of turning each pixel's bytes round itself.
std::vector<std::uint32_t> page_pixels;

void copy_as_rgba(const FrameView& f, int x, int y, int w, int h) {
    page_pixels.resize(std::size_t(w) * std::size_t(h));
    std::uint32_t* to = page_pixels.data();
    for (int row = 0; row < h; ++row) {
        const std::uint32_t* from = f.pixels + std::size_t(y + row) * std::size_t(f.width) + std::size_t(x);
        for (int col = 0; col < w; ++col) {
            std::uint32_t v = from[col]; // 0xAARRGGBB: in memory B, G, R, A; the canvas wants R, G, B, A
            *to++ = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
        }
    }
}

// The page's one view (its cells unused), kept off the small stack.
View page_view;

// Takes a frame when one is due and fills the record.
EMSCRIPTEN_KEEPALIVE const PageFrame* web_frame() {
    View& view = page_view;
    port_view(view, ViewForm::pixels);
    const FrameView& f = view.frame;
    PageFrame& p = page_frame;
    p.fresh = view.fresh && f.width > 0 ? 1 : 0;
    if (p.fresh) {
        bool whole = f.based_on != painted_stamp;
        p.width = f.width;
        p.height = f.height;
        p.x = whole ? 0 : f.dirty_x;
        p.y = whole ? 0 : f.dirty_y;
        p.w = whole ? f.width : f.dirty_width;
        p.h = whole ? f.height : f.dirty_height;
        copy_as_rgba(f, p.x, p.y, p.w, p.h);
        p.pixels = std::uint32_t(reinterpret_cast<std::uintptr_t>(page_pixels.data()));
        painted_stamp = f.stamp;
    }
    p.next_delay = port_delay_ms(view.next_ms);
    p.held = view.held ? 1 : 0;
    const CursorView& c = view.cursor;
    p.cursor_shown = c.visible ? 1 : 0;
    p.cursor_column = c.column;
    p.cursor_row = c.row;
    p.cursor_colour = c.colour;
    p.cursor_cycle_ms = c.cycle_ms;
    p.present_mode = view.mode.full_screen * 2 + (view.mode.smooth ? 1 : 0);
    // The box on top (a page shows one): the others wait beneath it, unanswerable.
    const MessageBox* box = view.boxes.empty() ? nullptr : &view.boxes.back();
    p.box = box ? box->number : 0;
    p.box_marked = box ? box->marked : 0;
    return &p;
}

// The open box's title (part 0), its lines (1) or its buttons' labels (2), a line each, as the last
// view has it.
EMSCRIPTEN_KEEPALIVE const char* web_box_text(int part) {
    static std::string text;
    static const MessageBox none;
    const MessageBox& box = page_view.boxes.empty() ? none : page_view.boxes.back();
    text = part == 0 ? box.title : "";
    if (part == 1)
        for (const std::string& line : box.lines) text.append(text.empty() ? "" : "\n").append(line);
    for (int b = 0; part == 2 && b < box.button_count; ++b) text.append(b ? "\n" : "").append(box.labels[b]);
    return text.c_str();
}

// The place of the frame in a client area in a full-screen mode: x, y, width or height by
// part (0 to 3), as the desktop places it.
EMSCRIPTEN_KEEPALIVE int web_fit(int client_width, int client_height, int full_screen, int part) {
    FitRect r = port_fit(page_width, page_height, client_width, client_height, full_screen);
    const int parts[] = {r.x, r.y, r.width, r.height};
    return part >= 0 && part < 4 ? parts[part] : 0;
}

// Pause's hold as the page's last view said it (the page views again after every key).
EMSCRIPTEN_KEEPALIVE int web_display_held() { return page_frame.held; }

// Row 1 to 25 as UTF-8 text.
EMSCRIPTEN_KEEPALIVE const char* web_screen_row(int row) {
    static char text[4 * 80 + 1];
    port_screen_row(row, text, sizeof text);
    return text;
}

// The program's own constants the page needs, so that the page writes none of them again:
// 0 the audio output's rate, 1 and 2 the frame's width and height, 3 the status of a critical
// error's end; and the table's file name.
EMSCRIPTEN_KEEPALIVE int web_constant(int which) {
    switch (which) {
    case 0: return audio_sample_rate;
    case 1: return page_width;
    case 2: return page_height;
    case 3: return exit_critical_error;
    default: return 0;
    }
}
EMSCRIPTEN_KEEPALIVE const char* web_table_file_name() { return table_file_name; }

// What the screens brought since the page last asked, for its reader: a line an item, its first
// character the kind ('L' a line, 'M' a line that matters, 'P' a question's prompt; the typing
// itself is left to the screen's text), then its text.
EMSCRIPTEN_KEEPALIVE const char* web_take_news() {
    static std::string text;
    text.clear();
    port_view(page_view, ViewForm::lines);
    for (const NewsItem& item : page_view.news) {
        if (item.kind != NewsKind::line && item.kind != NewsKind::prompt) continue;
        text += item.kind == NewsKind::prompt ? 'P' : item.matters ? 'M' : 'L';
        text += item.text;
        text += '\n';
    }
    return text.c_str();
}

// A key in the page's box, as the port's code; the page's next view shows what it did (the mark
// moved, or the box answered).
EMSCRIPTEN_KEEPALIVE void web_box_key(unsigned code) {
    port_event({.kind = EventKind::box_key, .code = code});
}

// A click on a button of the page's box.
EMSCRIPTEN_KEEPALIVE void web_box_button(int button) {
    port_event({.kind = EventKind::box_button, .code = std::uint32_t(button)});
}
EMSCRIPTEN_KEEPALIVE void web_audio_blocks_played(double count) { web.audio_played = std::uint64_t(count); }

// One housekeeping step, from the page's timer; milliseconds until the next is due, -1: only when
// woken.
EMSCRIPTEN_KEEPALIVE double web_housekeeping() {
    if (!web.housekeeping_step) return -1;
    std::int64_t next = web.housekeeping_step();
    return port_delay_ms(next); // no_deadline is no_frame_due: -1, only when woken
}

} // extern "C"
