#include "host/host.h"

#include "console/display.h"
#include "console/text_screen.h"
#include "host/errors.h"
#include "host/platform_x11.h"
#include "host/tones.h"
#include "io/binary_file.h"
#include "io/clock.h"
#include "io/keyboard.h"

#include <X11/Xlib.h>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

HostState host_state;
void (*program_routine)() = nullptr;

void sleep_ms(int ms) {
    if (clock_driver) return clock_driver->sleep_ms(ms);
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool program_folder(const char* exe_path, char* folder, std::size_t folder_size) {
    // Only '/' separates folders here: '\\' and ':' are ordinary characters in a Linux file name.
    const char* slash = std::strrchr(exe_path, '/');
    if (!slash) return false;
    std::size_t keep = std::size_t(slash - exe_path);
    if (keep == 0) keep = 1; // the root folder keeps its slash
    if (keep >= folder_size) return false;
    std::memcpy(folder, exe_path, keep);
    folder[keep] = 0;
    return true;
}

static void change_to_program_folder() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = 0;
    char folder[PATH_MAX];
    if (program_folder(exe, folder, sizeof folder) && chdir(folder) != 0) {
        // Relative names then resolve against the folder the program was started in.
    }
}

// The arithmetic-fault handler may only do what is safe inside a signal handler, so it hands the
// report to a thread of its own and waits there for the process to end.
static int fault_pipe[2] = {-1, -1};

static void on_arithmetic_fault(int) {
    char number = 11;
    if (write(fault_pipe[1], &number, 1) != 1) std::_Exit(exit_critical_error);
    for (;;) pause();
}

static void fault_reporter() {
    char number = 0;
    while (read(fault_pipe[0], &number, 1) != 1) {
    }
    raise_error(number);
}

void prepare_program_thread() {
#if defined(__x86_64__) || defined(__i386__)
    // Widest x87 precision (64-bit mantissa), other control bits unchanged.
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = std::uint16_t(control | 0x0300);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
    static std::once_flag reporter_started;
    std::call_once(reporter_started, [] {
        if (pipe2(fault_pipe, O_CLOEXEC) == 0) std::thread(fault_reporter).detach();
    });
    struct sigaction action {};
    action.sa_handler = on_arithmetic_fault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

void park_program_thread() {
    host_state.shutdown_acks.fetch_or(1);
    while (!host_state.stop_requested.load()) sleep_ms(16);
    for (;;) sleep_ms(16);
}

void shutdown_process() {
    host_state.stop_requested.store(1);
    host_state.event_pending.store(1);
    while ((host_state.shutdown_acks.load() & 3) != 3) sleep_ms(16);
    close_all_files();
    audio_close();
    std::fflush(nullptr);
    // The window thread is still inside FreeGLUT; end the process without tearing down under it.
    std::_Exit(host_state.exit_code.load());
}

static int housekeeping_phase = 0;

void housekeeping_pass() {
    if (host_state.close_requested.load() != 0) shutdown_process();
    sleep_ms(15);
    sleep_ms(1);
    if (host_state.end_requested.load()) shutdown_process();
    audio_service();
    housekeeping_phase ^= 1;
    if (housekeeping_phase == 1) {
        render_frame(visible_screen);
        ++frame_counter;
    } else {
        sync_lock_keys(read_keyboard_state(false));
    }
}

// Polls its table of timed events every 1 ms while it holds any. The table is always empty in
// this program, so the thread looks at it at the housekeeping pace instead: a 1 ms poll of
// nothing cost about 3 % of a core.
static constexpr int timed_events = 0;

static void event_timer_thread() {
    while (!host_state.stop_requested.load()) sleep_ms(timed_events > 0 ? 1 : 16);
    host_state.shutdown_acks.fetch_or(2);
}

static void housekeeping_thread() {
    for (;;) housekeeping_pass();
}

static void program_thread() {
    if (program_routine) program_routine();
    park_program_thread();
}

int host_main(int argc, char** argv) {
    XInitThreads();
    // Before any connection is opened: the handler covers every one of them.
    watch_for_lost_display();
    audio_open();
    change_to_program_folder();
    set_clock_base();
    fill_held_keys(read_keyboard_state(true));
    std::thread(program_thread).detach();
    std::thread(event_timer_thread).detach();
    std::thread(housekeeping_thread).detach();
    create_window(argc, argv);
    run_window_loop();
}
