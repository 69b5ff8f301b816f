#include "host/host.h"

#include "console/frames.h"
#include "console/text_screen.h"
#include "console/window.h"
#include "host/errors.h"
#include "host/platform_x11.h"
#include "host/program_thread.h"
#include "host/tones.h"
#include "io/binary_file.h"
#include "io/clock.h"
#include "io/keyboard.h"
#include "io/random.h"

#include <X11/Xlib.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

void (*program_routine)() = nullptr;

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

void shutdown_process() {
    host_state.stop_requested.store(1);
    host_state.event_pending.store(1);
    // The program thread parks within one of its 9 to 10 ms waits; a 16 ms look is soon enough.
    while ((host_state.shutdown_acks.load() & ack_all) != ack_all) sleep_ms(16);
    close_all_files();
    audio_close();
    std::fflush(nullptr);
    // The window thread is still inside FreeGLUT; end the process without tearing down under it.
    std::_Exit(host_state.exit_code.load());
}

// Which half of the housekeeping cycle comes next: a render, or a lock-key sync. Housekeeping
// thread only.
static int housekeeping_phase = 0;

// One pass about every 16 ms, kept as the original's two sleeps (15 ms, then 1 ms): audio is
// serviced on every pass, a frame is rendered on every second one (about every 32 ms, so eight
// renders make the cursor's quarter-second blink phase), and the lock keys are read on the others.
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
    host_state.shutdown_acks.fetch_or(ack_event_timer_ended);
}

static void housekeeping_thread() {
    for (;;) housekeeping_pass();
}

void reset_process_state() {
    reset_host_state();
    reset_clock();
    close_all_files();
    reset_keyboard();
    reset_text_screens();
    reset_renderer();
    reset_tones();
    reset_random();
    housekeeping_phase = 0;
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
