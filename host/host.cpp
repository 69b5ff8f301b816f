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
    wake(program_wakeup);
    wake(timer_wakeup);
    // Each thread wakes this one as it acknowledges.
    wait_until(housekeeping_wakeup, no_deadline,
               [] { return (host_state.shutdown_acks.load() & ack_all) == ack_all; });
    close_all_files();
    audio_close();
    std::fflush(nullptr);
    // The window thread is still inside FreeGLUT; end the process without tearing down under it.
    std::_Exit(host_state.exit_code.load());
}

// The cursor and blinking text change phase every 8 slots of this length: about 256 ms each way.
static constexpr int blink_slot_ms = 32;
// A change is rendered this long after the first print that made it, so that a statement's prints
// (a cleared screen and its new text, say) reach the window as one frame.
static constexpr int settle_ms = 2;
// However often the text changes, frames follow at most this often.
static constexpr int render_gap_ms = 16;
// While tones are queued or playing, the stream is looked after this often.
static constexpr int audio_pass_ms = 16;

// What the housekeeping thread keeps between its passes. Housekeeping thread only.
struct Housekeeping {
    std::int64_t started_ms = 0;
    std::int64_t last_render_ms = INT64_MIN / 2;
    std::int64_t render_due_ms = no_deadline; // a change waits for its frame until then
    bool phase_rendered = false;
    bool audio_busy = false;
    std::int64_t next_audio_ms = 0;
};
static Housekeeping housekeeping;

// One pass: render when the text changed or a blink phase is due, look after the tones while they
// play, and then sleep until the next of those is due or another thread wakes it (a print, a tone,
// a close or end request).
void housekeeping_pass() {
    Housekeeping& h = housekeeping;
    housekeeping_wakeup.nudged.store(false);
    if (host_state.close_requested.load() != 0 || host_state.end_requested.load()) shutdown_process();
    std::int64_t now = ms_clock();

    if ((h.audio_busy && now >= h.next_audio_ms) || (!h.audio_busy && tones_waiting())) {
        h.audio_busy = audio_service();
        h.next_audio_ms = now + audio_pass_ms;
    }

    frame_counter = std::uint32_t((now - h.started_ms) / blink_slot_ms);
    bool phase = (frame_counter & 8) != 0;
    bool blinks = screen_blinks(visible_screen);
    if (screen_changed.load() && h.render_due_ms == no_deadline)
        h.render_due_ms = std::max(now + settle_ms, h.last_render_ms + render_gap_ms);
    if ((blinks && phase != h.phase_rendered) || now >= h.render_due_ms) {
        screen_changed.store(false);
        render_frame(visible_screen);
        h.last_render_ms = now;
        h.render_due_ms = no_deadline;
        h.phase_rendered = phase;
    }

    std::int64_t deadline = h.render_due_ms;
    if (blinks)
        deadline = std::min(deadline, h.started_ms + std::int64_t((frame_counter | 7) + 1) * blink_slot_ms);
    if (h.audio_busy) deadline = std::min(deadline, h.next_audio_ms);
    wait_until(housekeeping_wakeup, deadline, [] { return housekeeping_wakeup.nudged.load(); });
}

// Runs the table of timed events, which is always empty in this program: the thread only waits
// for the stop request.
static void event_timer_thread() {
    wait_until(timer_wakeup, no_deadline, [] { return host_state.stop_requested.load() != 0; });
    host_state.shutdown_acks.fetch_or(ack_event_timer_ended);
    wake(housekeeping_wakeup);
}

static void housekeeping_thread() {
    housekeeping.started_ms = ms_clock();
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
    housekeeping = Housekeeping();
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
    fill_held_keys(read_keyboard_state());
    std::thread(program_thread).detach();
    std::thread(event_timer_thread).detach();
    std::thread(housekeeping_thread).detach();
    create_window(argc, argv);
    run_window_loop();
}
