// What the core asks of the platform it runs on, and every type that crosses between them. A
// platform fills one Platform record with its functions; main points `platform` at it before the
// host starts. Until then the null platform answers: no window, no sound, no files moved, which
// is what the tests, fuzzers and benchmarks run on.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// Lock and modifier states as the window system reports them.
struct KeyboardState {
    bool scroll_lock_on, caps_lock_on, num_lock_on;
    bool scroll_lock_down, left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt;
};

// The key codes a platform hands to the port: a character (1 to 255), an extended key as its scan
// code times 256 (F1 is 0x3B00), or one of these.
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

// A moment on the calendar: seconds since the epoch and milliseconds into that second, and the
// local time of day then in seconds (0 when the local time is unknown).
struct CalendarTime {
    std::int64_t epoch_seconds;
    std::int32_t millisecond;
    std::int32_t local_seconds;
};

// What one of the core's two loops (the program, the housekeeping) waits on. Whoever makes an
// awaited thing happen stores it, sets nudged, and has the platform wake the waiter.
struct Waiter {
    std::atomic<bool> nudged{false};
    int index; // which of the platform's waiter_count wait slots is this waiter's
};
constexpr int waiter_count = 2;
constexpr std::int64_t no_deadline = INT64_MAX;

// A file the platform opened for the program: its handle and what it may be used for.
struct FileAccess {
    int handle;
    bool readable, writable;
};

enum class MessageButtons { ok, yes_no };
enum class MessageAnswer { none, ok, yes, no };
// The answer of a box the player did not answer (an end signal while it was open): No to a report's
// "Continue?", which ends the game in order; OK to a box that has nothing else.
constexpr MessageAnswer declined_answer(MessageButtons buttons) {
    return buttons == MessageButtons::yes_no ? MessageAnswer::no : MessageAnswer::ok;
}
enum class AudioStatus { ready, no_device, no_context };

// Exit statuses of start-up failures, a lost display, and critical errors.
constexpr int exit_no_display_mode = 1;
// The display went away mid-run (sysexits' EX_UNAVAILABLE: a service the program needs is gone).
constexpr int exit_lost_display = 69;
constexpr int exit_critical_error = 70;
constexpr int exit_no_audio_device = 111;
constexpr int exit_no_audio_context = 222;

// Called in this order at start-up, on the first thread: start, audio_open, enter_data_folder,
// keyboard_state, open_display, run_threads, then run on the same thread for the rest of the
// process. The audio functions after audio_open run on the housekeeping loop only.
struct Platform {
    // Process-wide set-up before any other call (X11: thread support, the error handlers, the
    // display reached). False: the display offers no mode the frames can be shown in (the core
    // reports it and ends with exit_no_display_mode). A platform that cannot reach a display at
    // all ends the process itself, with exit_no_display_mode and one line.
    bool (*start)(int& argc, char** argv);
    // The core prints the line and ends with its status when this fails.
    AudioStatus (*audio_open)();
    // Chooses the folder numhisco.dat lives in: the files below open there.
    void (*enter_data_folder)();
    // The locks and held modifiers now; all off when unknown.
    KeyboardState (*keyboard_state)();
    // Opens the window the frames are shown in.
    void (*open_display)();
    // Starts the core's two loops: program() (it never returns) and the housekeeping, which calls
    // housekeeping_step() and again when the time it returned comes (no_deadline: none) or its
    // waiter is woken. With threads, each loop gets one and this returns; in the browser the
    // program runs on the calling thread, its waits yielding to the page, and this never returns.
    void (*run_threads)(void (*program)(), std::int64_t (*housekeeping_step)(), Waiter& housekeeping);
    // The platform's event loop; returns only on a platform whose events come from elsewhere.
    void (*run)();
    // Any thread, never blocks: the text changed, so a frame waits to be taken (port_take_frame).
    void (*frame_ready)();
    // Shows a modal box and blocks the calling thread until it is answered; none when no box can
    // be shown.
    MessageAnswer (*message_box)(const std::string& text, const std::string& title, MessageButtons buttons);
    // The audio output: blocks of interleaved 16-bit stereo at 44100 Hz, copied when queued; at
    // most audio_queue_depth wait or play at once. False when no room.
    bool (*audio_queue)(const std::int16_t* frames, int count);
    // Blocks played through since audio_open.
    std::uint64_t (*audio_blocks_done)();
    bool (*audio_playing)();
    // Nothing will play for a while (true) or a block follows (false): the output may sleep.
    void (*audio_idle)(bool idle);
    void (*audio_close)();
    // Routes arithmetic faults to report(error number) on a thread that may show a box; may do
    // nothing where arithmetic cannot fault.
    void (*trap_faults)(void (*report)(std::int32_t number));
    // Milliseconds on a clock that never steps back, the same on every thread.
    std::int64_t (*now_ms)();
    CalendarTime (*calendar_now)();
    // Returns true once ready() holds or false once now_ms reaches the deadline, waiting between
    // wakes of the waiter (the desktop blocks the thread; the browser yields to the page). ready()
    // only reads atomics. wake: any thread, or the page's own events; never blocks.
    bool (*wait)(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)());
    void (*wake)(Waiter& waiter);
    // Sleeps the calling loop; 0 only lets others run.
    void (*sleep)(int ms);
    // The data folder's files, the program thread only. file_open opens or creates the file without
    // truncating it, for reading and writing where it may be, else for what it allows; it returns
    // 0, or why it failed as an errno value. Reads and writes at a byte offset return the count
    // moved (a read short of the end moves what there is), or minus an errno value. file_close
    // returns false when what was written could not be kept (the core reports a file error).
    int (*file_open)(const std::string& name, FileAccess& opened);
    std::int64_t (*file_read)(int handle, void* bytes, std::int64_t length, std::int64_t offset);
    std::int64_t (*file_write)(int handle, const void* bytes, std::int64_t length, std::int64_t offset);
    bool (*file_close)(int handle);
    // Ends the process with the status. Every end of the process comes here; it never returns.
    void (*end)(int status);
};

constexpr int audio_queue_depth = 4;

// The platform in use. Written once by main before the host starts (tests, fuzzers and
// benchmarks point it at their own); read by every thread.
extern const Platform* platform;

[[noreturn]] void platform_end(int status);
