#include "platform/web/web_platform.h"

#include "core/host/port.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <emscripten.h>
#include <emscripten/threading.h>
#include <iterator>
#include <mutex>
#include <unistd.h>

// The page (page/page.js) runs on the browser's main thread; the program's threads are workers.
// A worker asks the page for something with an asynchronous call onto the main thread, and where
// it needs the answer (a message box, a storage sync) waits for the page to call back.
namespace {

// One answer the page gives a waiting worker. Written by the page's callback on the main browser
// thread under the lock; read by the one worker that waits for it.
struct Answer {
    std::mutex lock;
    std::condition_variable given;
    int value = -1; // -1: not yet
};
Answer box_answer;
Answer sync_answer;

void expect_answer(Answer& a) {
    std::lock_guard hold(a.lock);
    a.value = -1;
}

int wait_for_answer(Answer& a) {
    std::unique_lock hold(a.lock);
    a.given.wait(hold, [&] { return a.value >= 0; });
    return a.value;
}

void give_answer(Answer& a, int value) {
    {
        std::lock_guard hold(a.lock);
        a.value = value;
    }
    a.given.notify_all();
}

// Blocks handed to the page's audio (housekeeping thread) and played through (the page, on the
// main browser thread, as each block's source ends).
std::atomic<std::uint64_t> audio_queued{0};
std::atomic<std::uint64_t> audio_played{0};

// The frame the page shows, from the last take. Main browser thread only.
struct Shown {
    FrameView frame;
    std::int64_t next_ms = no_frame_due;
};
Shown shown;

[[noreturn]] void park_forever() {
    std::mutex lock;
    std::condition_variable never;
    std::unique_lock hold(lock);
    for (;;) never.wait(hold);
}

bool web_start(int&, char**) { return true; }
// The page's audio starts with the first key, within the browsers' autoplay rules.
AudioStatus web_audio_open() { return AudioStatus::ready; }
// The page mounted the browser's storage at /data and read it in before the program started.
void web_enter_data_folder() {
    if (chdir("/data") != 0) {
        // Without it the table's file errors say what is wrong, as on the desktop.
    }
}
KeyboardState web_keyboard_state() { return {}; }
void web_open_display() {
    MAIN_THREAD_ASYNC_EM_ASM({ numbersOpen(); });
}
// The page's own event loop runs the window; the thread that started the program has no more to do.
void web_run() { park_forever(); }
void web_frame_ready() {
    MAIN_THREAD_ASYNC_EM_ASM({ numbersFrameReady(); });
}

MessageAnswer web_message_box(const std::string& text, const std::string& title, MessageButtons buttons) {
    expect_answer(box_answer);
    // The strings live until the answer comes, which is after the page has read them.
    MAIN_THREAD_ASYNC_EM_ASM({ numbersShowBox(UTF8ToString($0), UTF8ToString($1), $2); }, text.c_str(),
                             title.c_str(), buttons == MessageButtons::yes_no ? 1 : 0);
    int answer = wait_for_answer(box_answer);
    if (buttons == MessageButtons::ok) return MessageAnswer::ok;
    return answer == 0 ? MessageAnswer::yes : MessageAnswer::no;
}

bool web_audio_queue(const std::int16_t* frames, int count) {
    if (audio_queued.load() - audio_played.load() >= audio_queue_depth) return false;
    // The page frees the copy once it is in an audio buffer.
    auto* copy = static_cast<std::int16_t*>(std::malloc(std::size_t(count) * 4));
    if (!copy) return false;
    std::memcpy(copy, frames, std::size_t(count) * 4);
    audio_queued.fetch_add(1);
    MAIN_THREAD_ASYNC_EM_ASM({ numbersQueueAudio($0, $1); }, copy, count);
    return true;
}

std::uint64_t web_audio_blocks_done() { return audio_played.load(); }
bool web_audio_playing() { return audio_queued.load() > audio_played.load(); }
void web_audio_idle(bool idle) {
    MAIN_THREAD_ASYNC_EM_ASM({ numbersAudioIdle($0); }, idle ? 1 : 0);
}
void web_audio_close() {}
// WebAssembly's integer division by zero traps and stops the module; the page reports the stop.
void web_trap_faults(void (*)(std::int32_t)) {}

// Each closed file is written through to the browser's storage before the program goes on.
bool web_file_closed() {
    expect_answer(sync_answer);
    MAIN_THREAD_ASYNC_EM_ASM({ numbersSync(); });
    return wait_for_answer(sync_answer) == 1;
}

void web_end(int status) {
    MAIN_THREAD_ASYNC_EM_ASM({ numbersEnded($0); }, status);
    park_forever();
}

} // namespace

const Platform web_platform = {
    web_start,         web_audio_open,  web_enter_data_folder, web_keyboard_state, web_open_display,
    web_run,           web_frame_ready, web_message_box,       web_audio_queue,    web_audio_blocks_done,
    web_audio_playing, web_audio_idle,  web_audio_close,       web_trap_faults,    web_file_closed,
    web_end,
};

// What the page calls, on the main browser thread. None of it blocks for long.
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

EMSCRIPTEN_KEEPALIVE void web_box_answered(int button) { give_answer(box_answer, button); }
EMSCRIPTEN_KEEPALIVE void web_audio_blocks_played(double count) { audio_played.store(std::uint64_t(count)); }
EMSCRIPTEN_KEEPALIVE void web_storage_synced(int ok) { give_answer(sync_answer, ok ? 1 : 0); }

} // extern "C"
