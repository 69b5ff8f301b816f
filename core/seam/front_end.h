// The front-end half of the seam: what a front end does for the core (show frames and the box the
// core keeps, read keys; sound is its own record, sound.h). One record each for the X11 window, the terminal
// and the page; a test gives its own. A field a front end does not need is null, and the core then does
// nothing there. What a front end may call in return is port.h, beside this file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Lock and modifier states as the window system reports them.
struct KeyboardState {
    bool scroll_lock_on, caps_lock_on, num_lock_on;
    bool scroll_lock_down, left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt;
};

// The key codes a front end hands to the port: a character (1 to 255), an extended key as its
// scan code times 256 (F1 is 0x3B00), or one of these.
constexpr std::uint32_t key_pause = 100019;
constexpr std::uint32_t key_num_lock_on = 100300;
constexpr std::uint32_t key_caps_lock_on = 100301;
constexpr std::uint32_t key_scroll_lock = 100302;
constexpr std::uint32_t key_right_shift = 100303;
constexpr std::uint32_t key_left_shift = 100304;
constexpr std::uint32_t key_right_ctrl = 100305;
constexpr std::uint32_t key_left_ctrl = 100306;
constexpr std::uint32_t key_right_alt = 100307;
constexpr std::uint32_t key_left_alt = 100308;
constexpr std::uint32_t key_break = 100318;
constexpr std::uint32_t key_scroll_lock_on = 200011;
// Extended keys, by scan code times 256. F2 to F10 follow F1 at steps of 0x100.
constexpr std::uint32_t key_f1 = 0x3B00, key_f11 = 0x8500, key_f12 = 0x8600;
constexpr std::uint32_t key_home = 0x4700, key_up_arrow = 0x4800, key_page_up = 0x4900,
                        key_left_arrow = 0x4B00, key_right_arrow = 0x4D00, key_end = 0x4F00,
                        key_down_arrow = 0x5000, key_page_down = 0x5100, key_insert = 0x5200,
                        key_delete = 0x5300;
constexpr std::uint32_t function_key(int n) {
    return n <= 10 ? key_f1 + std::uint32_t(n - 1) * 0x100 : n == 11 ? key_f11 : key_f12;
}

enum class MessageButtons { ok, yes_no };

// A message box as the core keeps it and every front end draws it: which box it is, its title,
// its text's lines, its buttons' labels and the one marked (Enter and Space answer it). The core
// makes it and decides what each key and click does; a front end draws it its own way and hands
// back keys (box_key events) or the button clicked (box_button).
struct MessageBox {
    int number = 0; // a new number is a new box (one opened over another, or the covered one again)
    std::string title;
    std::vector<std::string> lines;
    MessageButtons buttons = MessageButtons::ok;
    int button_count = 1;
    const char* labels[2] = {"OK", ""};
    int marked = 0; // the button Enter answers: 0 is OK or Yes, 1 is No
};

// What a screen brings, for a front end that says the game instead of showing it: a line new on
// the screen, or line input's typing (the prompt, a character typed, one erased, the Enter).
enum class NewsKind : std::uint8_t { line, prompt, typed, erased, entered };
struct NewsItem {
    NewsKind kind = NewsKind::line;
    std::string text;     // UTF-8: the line, the prompt, or the character typed
    bool matters = false; // a line with a deal's or the game's end, or the table's
};

// Called in this order at start-up, on the first thread: start, (the sound opened) open_display,
// then (the loops started) run on the same thread for the rest of the process.
struct FrontEnd {
    // Process-wide set-up before any other call (X11: thread support, the error handlers, the
    // display reached). False: the display cannot show the frames (the front end has said why in
    // one line; the core ends with exit_no_display_mode). A front end that cannot reach a display
    // at all ends the process itself, with exit_no_display_mode and one line. Null: nothing to set
    // up.
    bool (*start)(int& argc, char** argv) = nullptr;
    // Opens the window or the page the frames are shown in; a front end that reports the locks and
    // held keys hands them in first (a keys_at_open event: nothing reported is all off). Null:
    // nothing to open.
    void (*open_display)() = nullptr;
    // The front end's event loop; returns only where events come from elsewhere (null there).
    void (*run)() = nullptr;
    // Any thread, never blocks: something new to view. The text changed, so a frame waits to be
    // viewed (port_view); or a box opened, changed (its mark moved), closed, or boxes were
    // declined by an end signal. The core keeps the box and the thread that raised it waits in the
    // core: the front end draws the boxes its next view carries on its own loop and hands the top
    // one's keys and clicks back as events. Null: nobody views anything, and a box is said through the system instead.
    void (*wake)() = nullptr;
    // Before the process ends, by whatever thread ends it: hands back what the front end took (the
    // terminal's modes and screen). Null: nothing to give back.
    void (*give_back)() = nullptr;
    // What it views, read once as the host starts: the screens' news (a front end that says the
    // game: port_view's lines), and the cursor drawn by itself over frames without it.
    bool says_news = false;
    bool own_cursor = false;
};

// The front end in use. Written once by main (a test: its fixture) before the host starts; read by
// every thread.
extern const FrontEnd* the_front_end;

struct System;
struct SoundOutput;

// What a front end is, for the command line and main: one record in each front end's folder, and
// the build's list of them (platform/front_ends.h), the default first.
struct FrontEndEntry {
    const char* name;   // a word for the help and the refusals: "window", "terminal"
    const char* option; // the option that chooses it ("--terminal"); "" for the default
    // Its lines in --help's option list, each "  --option  what it does\n"; "" for none.
    const char* help;
    // The window toolkit's own options it takes and leaves in the arguments for the toolkit: those
    // taking a value, then flags, each list ending in null. Null: it takes none, and refuses them.
    const char* const* toolkit_options_with_value;
    const char* const* toolkit_flags;
    const char* toolkit_help; // a line saying which, for --help; "" for none
    const FrontEnd* front_end;
    const System* system;
    const SoundOutput* sound; // where its tones go (silent_sound: nowhere)
};
