#include "core/console/keyboard.h"

#include "core/console/screen_news.h"
#include "core/runtime/clock.h"
#include "core/runtime/host_state.h"

#include <algorithm>

std::atomic<std::uint32_t> key_pressed{0};
// Every key press counted, stored or not: written by the front end's thread, read by any.
static std::atomic<std::uint32_t> key_presses{0};

namespace {

// Offsets as in the PC BIOS data area: even values 30 to 60, wrapping from 62 to 30.
struct KeyBuffer {
    std::array<std::atomic<std::uint8_t>, 64> bytes{};
    std::atomic<std::uint8_t> head{30};
    std::atomic<std::uint8_t> tail{30};
};
// One writer (the front end's thread, in key_down) and one reader (the program thread, in read_key):
// the writer stores an entry and only then moves tail, the reader takes an entry and only then
// moves head, so neither ever touches a slot the other owns and no lock is needed.
KeyBuffer key_buffer;

// Keys held down now. Written by the first thread at start-up, then by the front end's thread
// (keys, lock-key changes, focus changes) and by the thread that closes a message box (the held
// modifiers read afresh), always under held_keys_mutex. A front end may call in holding a lock of
// its own (X11's hooks run under Xlib's display lock); nothing done under held_keys_mutex takes
// another lock, so the order is always theirs, then this one.
std::vector<std::uint32_t> held_keys;
std::mutex held_keys_mutex;

// Which of a row's stored values a key takes: the modifier held, Alt over Ctrl over Shift.
enum ModifierState { plain_state, shift_state, ctrl_state, alt_state };

// A row: the key's scan code (0 where no key uses the row), and what it stores in each modifier
// state (0: nothing; 256 and up: the extended entry (0, value / 256); else (value, scan)).
struct KeyCodeRow {
    std::int32_t scan = 0;
    std::array<std::int32_t, 4> stored{};
};

constexpr std::int32_t ext(int scan) { return scan * 256; }
constexpr std::int32_t none = 0;

// The US layout: which key (scan code) carries each printable character, unshifted and shifted.
constexpr const char* unshifted_keys = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./";
constexpr const char* shifted_keys = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
constexpr int key_scans[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 16, 17, 18, 19,
                             20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36, 37,
                             38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53};

constexpr int top_row_index(char c) {
    // Keys 1 2 3 4 5 6 7 8 9 0 - = are the first twelve of the layout strings.
    for (int i = 0; i < 12; ++i)
        if (unshifted_keys[i] == c || shifted_keys[i] == c) return i;
    return -1;
}

constexpr std::int32_t ctrl_symbol(char c) {
    switch (c) {
    case '-':
    case '_': return 31;
    case '[':
    case '{': return 27;
    case '\\':
    case '|': return 28;
    case ']':
    case '}': return 29;
    case '^': return 30;
    case '@': return ext(3);
    default: return none;
    }
}

constexpr std::array<KeyCodeRow, 512> build_key_code_table() {
    std::array<KeyCodeRow, 512> t{};
    auto row = [&](int r, int scan, std::int32_t plain, std::int32_t shift, std::int32_t ctrl,
                   std::int32_t alt) {
        t[r] = {scan, {plain, shift, ctrl, alt}};
    };
    for (int i = 0; i < 47; ++i) {
        for (char c : {unshifted_keys[i], shifted_keys[i]}) {
            int scan = key_scans[i];
            std::int32_t ctrl = none, alt = ext(scan);
            if (c >= 'a' && c <= 'z')
                ctrl = c - 'a' + 1;
            else if (c >= 'A' && c <= 'Z')
                ctrl = c - 'A' + 1;
            else if (c >= '0' && c <= '9') {
                ctrl = c == '2' ? ext(3) : c == '6' ? 30 : none;
                alt = ext(120 + top_row_index(c));
            } else {
                ctrl = ctrl_symbol(c);
                bool top_row_alt =
                    top_row_index(c) >= 0 && (c != unshifted_keys[top_row_index(c)] || c == '-' || c == '=');
                if (top_row_alt) alt = ext(120 + top_row_index(c));
            }
            row(std::uint8_t(c), scan, std::uint8_t(c), std::uint8_t(c), ctrl, alt);
        }
    }
    row(8, 14, 8, 8, 127, ext(14));
    row(9, 15, 9, ext(15), ext(148), none);
    row(13, 28, 13, 13, 10, none);
    row(27, 1, 27, 27, 27, none);
    row(32, 57, 32, 32, 32, none);
    for (int i = 0; i < 10; ++i)
        row(256 + 59 + i, 59 + i, ext(59 + i), ext(84 + i), ext(94 + i), ext(104 + i));
    row(256 + 133, 87, ext(133), ext(133), ext(137), ext(139));
    row(256 + 134, 88, ext(134), ext(134), ext(138), ext(140));
    struct Nav {
        int scan, ctrl, alt;
    };
    constexpr Nav nav[] = {{71, 119, 151}, {72, 141, 152}, {73, 132, 153}, {75, 115, 155}, {77, 116, 157},
                           {79, 117, 159}, {80, 145, 160}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163}};
    for (const Nav& k : nav) row(256 + k.scan, k.scan, ext(k.scan), ext(k.scan), ext(k.ctrl), ext(k.alt));
    return t;
}
const std::array<KeyCodeRow, 512> KeyCodeTable = build_key_code_table();

bool held(std::uint32_t a, std::uint32_t b) {
    return std::find(held_keys.begin(), held_keys.end(), a) != held_keys.end() ||
           std::find(held_keys.begin(), held_keys.end(), b) != held_keys.end();
}
bool alt_held() { return held(key_right_alt, key_left_alt); }
bool ctrl_held() { return held(key_right_ctrl, key_left_ctrl); }
bool shift_held() { return held(key_right_shift, key_left_shift); }

void add_held(std::uint32_t code) {
    if (std::find(held_keys.begin(), held_keys.end(), code) == held_keys.end()) held_keys.push_back(code);
}
void remove_held(std::uint32_t code) { std::erase(held_keys, code); }
bool is_held(std::uint32_t code) {
    return std::find(held_keys.begin(), held_keys.end(), code) != held_keys.end();
}

std::uint8_t advance(std::uint8_t index) { return index + 2 == 62 ? 30 : std::uint8_t(index + 2); }

void append_entry(KeyEntry entry) {
    std::uint8_t tail = key_buffer.tail.load(std::memory_order_relaxed);
    std::uint8_t next = advance(tail);
    if (next == key_buffer.head.load(std::memory_order_acquire)) return; // full: the key is lost
    key_buffer.bytes[tail].store(entry.character, std::memory_order_relaxed);
    key_buffer.bytes[tail + 1].store(entry.scan, std::memory_order_relaxed);
    key_buffer.tail.store(next, std::memory_order_release);
}

void store_key(std::uint32_t code) {
    if (code > 65535) return;
    ModifierState state = alt_held()     ? alt_state
                          : ctrl_held()  ? ctrl_state
                          : shift_held() ? shift_state
                                         : plain_state;
    const KeyCodeRow* row;
    if (code <= 255) {
        row = &KeyCodeTable[code];
        if (row->scan == 0) return append_entry({std::uint8_t(code), 0});
    } else {
        std::uint32_t s = code / 256;
        row = &KeyCodeTable[256 + s];
        if (row->stored[plain_state] == 0) return append_entry({0, std::uint8_t(s)});
    }
    std::int32_t v = row->stored[state];
    if (v == 0) return;
    if (v >= 256) return append_entry({0, std::uint8_t(v / 256)});
    append_entry({std::uint8_t(v), std::uint8_t(row->scan)});
}

KeyAction key_down_locked(std::uint32_t code, bool ctrl_down) {
    // Ctrl+Pause is the Break key, on every keyboard.
    if (code == key_pause && (ctrl_down || ctrl_held())) code = key_break;
    add_held(code);
    KeyAction action = KeyAction::none;
    if (code == key_break || (code == key_scroll_lock && ctrl_held())) {
        host_state.end_requested.store(1);
    } else if (code == key_pause || (code == key_num_lock_on && ctrl_held())) {
        host_state.paused.fetch_or(paused_by_key);
        host_state.event_pending.store(1);
    } else if (host_state.paused.load() & paused_by_key) {
        host_state.paused.fetch_and(std::uint8_t(~paused_by_key)); // the key that resumes is consumed
    } else if (alt_held() && code == 13) {
        action = KeyAction::full_screen_step;
    } else {
        store_key(code);
    }
    key_presses.fetch_add(1);
    key_pressed.store(1);
    return action;
}

} // namespace

bool key_is_held(std::uint32_t code) {
    std::lock_guard lock(held_keys_mutex);
    return is_held(code);
}

std::vector<std::uint32_t> held_keys_now() {
    std::lock_guard lock(held_keys_mutex);
    return held_keys;
}

KeyAction key_down(std::uint32_t code, bool ctrl_down) {
    KeyAction action;
    {
        std::lock_guard lock(held_keys_mutex);
        action = key_down_locked(code, ctrl_down);
    }
    wake(program_wakeup);
    if (host_state.end_requested.load()) wake(housekeeping_wakeup);
    return action;
}

void key_up(std::uint32_t code) {
    std::lock_guard lock(held_keys_mutex);
    // Pause let go after Ctrl: the key that went down was Break.
    if (code == key_pause) remove_held(key_break);
    remove_held(code);
}

std::string read_key() {
    if (error_pending()) return {};
    sleep_ms(0);
    std::uint8_t head = key_buffer.head.load(std::memory_order_relaxed);
    if (head == key_buffer.tail.load(std::memory_order_acquire)) return {};
    auto c = char(key_buffer.bytes[head].load(std::memory_order_relaxed));
    auto s = char(key_buffer.bytes[head + 1].load(std::memory_order_relaxed));
    key_buffer.head.store(advance(head), std::memory_order_release);
    if (c != 0 || s == 0) return std::string(1, c);
    return std::string{char(0), s};
}

// Written by the program thread around its waits for a key; read by any thread. A key pressed
// since the wait began has not been taken yet: the program is about to go on, not waiting.
static std::atomic<KeyWait> key_awaited{KeyWait::none};
static std::atomic<std::uint32_t> presses_at_wait{0};
void awaiting_key(KeyWait wait) {
    presses_at_wait.store(key_presses.load());
    key_awaited.store(wait);
    // A front end that hands keys in as the program takes them (plain lines from a file) learns
    // that it waits as it learns of news: by a frame's wake-up.
    if (wait != KeyWait::none && screen_news_wanted() && the_front_end && the_front_end->wake)
        the_front_end->wake();
}
bool program_awaits_key() {
    return key_awaited.load() != KeyWait::none && key_presses.load() == presses_at_wait.load();
}
bool program_wants_key() {
    switch (key_awaited.load()) {
    case KeyWait::entry: return !key_waiting();
    case KeyWait::press: return key_pressed.load() == 0;
    default: return false;
    }
}

bool key_waiting() {
    return key_buffer.head.load(std::memory_order_relaxed) != key_buffer.tail.load(std::memory_order_acquire);
}

void fill_held_keys(const KeyboardState& k) {
    {
        std::lock_guard lock(held_keys_mutex);
        if (k.scroll_lock_on) add_held(key_scroll_lock_on);
    }
    if (k.scroll_lock_down) key_down(key_scroll_lock);
    if (k.left_shift) key_down(key_left_shift);
    if (k.right_shift) key_down(key_right_shift);
    if (k.left_ctrl) key_down(key_left_ctrl);
    if (k.right_ctrl) key_down(key_right_ctrl);
    if (k.left_alt) key_down(key_left_alt);
    if (k.right_alt) key_down(key_right_alt);
    if (k.caps_lock_on) key_down(key_caps_lock_on);
    if (k.num_lock_on) key_down(key_num_lock_on);
    key_buffer.head.store(30);
    key_buffer.tail.store(30);
}

void sync_lock_keys(const KeyboardState& k) {
    {
        std::lock_guard lock(held_keys_mutex);
        if (k.scroll_lock_on != is_held(key_scroll_lock_on)) {
            if (k.scroll_lock_on)
                add_held(key_scroll_lock_on);
            else
                remove_held(key_scroll_lock_on);
        }
        if (k.caps_lock_on && !is_held(key_caps_lock_on))
            key_down_locked(key_caps_lock_on, false);
        else if (!k.caps_lock_on && is_held(key_caps_lock_on))
            remove_held(key_caps_lock_on);
        if (k.num_lock_on && !is_held(key_num_lock_on))
            key_down_locked(key_num_lock_on, false);
        else if (!k.num_lock_on && is_held(key_num_lock_on))
            remove_held(key_num_lock_on);
    }
    wake(program_wakeup);
}

void release_held_keys() {
    std::lock_guard lock(held_keys_mutex);
    std::erase_if(held_keys, [](std::uint32_t code) {
        return code != key_caps_lock_on && code != key_num_lock_on && code != key_scroll_lock_on;
    });
}

void set_held_modifiers(const KeyboardState& k) {
    std::lock_guard lock(held_keys_mutex);
    auto hold = [](std::uint32_t code, bool down) {
        if (down)
            add_held(code);
        else
            remove_held(code);
    };
    hold(key_left_shift, k.left_shift);
    hold(key_right_shift, k.right_shift);
    hold(key_left_ctrl, k.left_ctrl);
    hold(key_right_ctrl, k.right_ctrl);
    hold(key_left_alt, k.left_alt);
    hold(key_right_alt, k.right_alt);
}

void reset_keyboard() {
    std::lock_guard lock(held_keys_mutex);
    held_keys.clear();
    key_buffer.head.store(30);
    key_buffer.tail.store(30);
    key_pressed.store(0);
    key_presses.store(0);
    key_awaited.store(KeyWait::none);
    presses_at_wait.store(0);
    host_state.paused.store(0);
}
