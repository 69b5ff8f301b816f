// The system half of the seam: what the core asks of the machine it runs on (time, waits, the two
// loops' threads, the data folder's files, the end of the process). Where the files live and the
// arithmetic-fault trap are the system's own to set up (POSIX's front ends do it as they open).
// One record for POSIX (the window and the terminal) and one for the browser; a test gives its
// own, whose clock and waits it drives. A field a system does not need is null.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// A moment on the calendar: seconds since the epoch and milliseconds into that second, and the
// local time of day then in seconds (0 when the local time is unknown).
struct CalendarTime {
    std::int64_t epoch_seconds;
    std::int32_t millisecond;
    std::int32_t local_seconds;
};

// What one of the core's two loops (the program, the housekeeping) waits on. Whoever makes an
// awaited thing happen stores it, sets nudged, and has the system wake the waiter.
struct Waiter {
    std::atomic<bool> nudged{false};
    int index; // which of the system's waiter_count wait slots is this waiter's
};
constexpr int waiter_count = 2;
constexpr std::int64_t no_deadline = INT64_MAX;

// A file the system opened for the program: its handle and what it may be used for.
struct FileAccess {
    int handle;
    bool readable, writable;
};

// Exit statuses of start-up failures, a lost display, and critical errors.
constexpr int exit_no_display_mode = 1;
// The display went away mid-run (sysexits' EX_UNAVAILABLE: a service the program needs is gone).
constexpr int exit_lost_display = 69;
constexpr int exit_critical_error = 70;
constexpr int exit_no_audio_device = 111;
constexpr int exit_no_audio_context = 222;

struct System {
    // Milliseconds on a clock that never steps back, the same on every thread.
    std::int64_t (*now_ms)() = nullptr;
    CalendarTime (*calendar_now)() = nullptr;
    // Returns true once ready() holds or false once now_ms reaches the deadline, waiting between
    // wakes of the waiter (POSIX blocks the thread; the browser yields to the page). ready() only
    // reads atomics. wake: any thread, or the page's own events; never blocks.
    bool (*wait)(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)()) = nullptr;
    void (*wake)(Waiter& waiter) = nullptr;
    // Sleeps the calling loop; 0 only lets others run.
    void (*sleep)(int ms) = nullptr;
    // Starts the core's two loops: program() (it never returns) and the housekeeping, which calls
    // housekeeping_step() and again when the time it returned comes (no_deadline: none) or its
    // waiter is woken. With threads, each loop gets one and this returns; in the browser the
    // program runs on the calling thread, its waits yielding to the page, and this never returns.
    void (*run_threads)(void (*program)(), std::int64_t (*housekeeping_step)(),
                        Waiter& housekeeping) = nullptr;
    // The data folder's files, the program thread only. file_open opens or creates the file without
    // truncating it, for reading and writing where it may be, else for what it allows; it returns
    // 0, or why it failed as an errno value. Reads and writes at a byte offset return the count
    // moved (a read short of the end moves what there is), or minus an errno value. file_close
    // returns false when the close reported that what was written may not have been kept.
    int (*file_open)(const std::string& name, FileAccess& opened) = nullptr;
    std::int64_t (*file_read)(int handle, void* bytes, std::int64_t length, std::int64_t offset) = nullptr;
    std::int64_t (*file_write)(int handle, const void* bytes, std::int64_t length,
                               std::int64_t offset) = nullptr;
    bool (*file_close)(int handle) = nullptr;
    // Writes a line (no line feed at its end) where the player or their log reads it: standard
    // error; the browser's console.
    void (*say)(const std::string& line) = nullptr;
    // Ends the process with the status. Every end of the process comes here; it never returns.
    // An end that comes while another is under way comes with end_under_way: it waits for that
    // one to end the process (a thread of its own), or returns to the system's loop (the page's
    // one thread, where the first end is over already), never waiting there.
    void (*end)(int status) = nullptr;
};
constexpr int end_under_way = -1;

// The system in use. Written once by main (a test: its fixture) before the host starts; read by
// every thread.
extern const System* the_system;

[[noreturn]] void system_end(int status);
