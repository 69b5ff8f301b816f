// The POSIX system: time, waits and the two loops' threads (a steady clock, one mutex and condition
// variable per waiter, a detached thread each for the program and the housekeeping), and the record
// that joins them to the files, the fault trap and the end (posix.cpp, posix_files.cpp).
#include "platform/posix/posix.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

const auto process_start = std::chrono::steady_clock::now();

// One wait slot per waiter. Any thread: the lock orders a wake after a waiter's look at its
// condition, or before it, so a waiter between the look and the block cannot miss it.
struct WaitSlot {
    std::mutex lock;
    std::condition_variable changed;
};
WaitSlot wait_slots[waiter_count];

template <class Ready> bool wait_on(Waiter& waiter, std::int64_t deadline_ms, Ready ready) {
    WaitSlot& slot = wait_slots[waiter.index];
    std::unique_lock hold(slot.lock);
    if (deadline_ms == no_deadline) {
        slot.changed.wait(hold, ready);
        return true;
    }
    return slot.changed.wait_until(hold, process_start + std::chrono::milliseconds(deadline_ms), ready);
}

} // namespace

std::int64_t posix_now_ms() {
    auto elapsed = std::chrono::steady_clock::now() - process_start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

CalendarTime posix_calendar_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    CalendarTime t{std::int64_t(now.tv_sec), std::int32_t(now.tv_nsec / 1000000), 0};
    std::tm local{};
    std::time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local))
        t.local_seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return t;
}

bool posix_wait(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)()) {
    return wait_on(waiter, deadline_ms, ready);
}

void posix_wake(Waiter& waiter) {
    WaitSlot& slot = wait_slots[waiter.index];
    { std::lock_guard pass(slot.lock); }
    slot.changed.notify_all();
}

void posix_sleep(int ms) {
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void posix_run_threads(void (*program)(), std::int64_t (*housekeeping_step)(), Waiter& housekeeping) {
    std::thread(program).detach();
    std::thread([housekeeping_step, &housekeeping] {
        for (;;) {
            std::int64_t next = housekeeping_step();
            wait_on(housekeeping, next, [&] { return housekeeping.nudged.load(); });
        }
    }).detach();
}

const System posix_system = {
    .now_ms = posix_now_ms,
    .calendar_now = posix_calendar_now,
    .wait = posix_wait,
    .wake = posix_wake,
    .sleep = posix_sleep,
    .run_threads = posix_run_threads,
    .file_open = posix_file_open,
    .file_read = posix_file_read,
    .file_write = posix_file_write,
    .file_close = posix_file_close,
    .say = posix_say,
    .end = posix_end,
};
