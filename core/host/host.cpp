#include "core/host/host.h"

#include "core/console/binary_file.h"
#include "core/console/frames.h"
#include "core/console/keyboard.h"
#include "core/console/random.h"
#include "core/console/screen_news.h"
#include "core/console/text_screen.h"
#include "core/console/tones.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/message_box.h"
#include "core/runtime/program_thread.h"
#include "core/seam/front_end.h"
#include "core/seam/system.h"

// While tones are queued or playing, the stream is looked after this often.
static constexpr int audio_pass_ms = 16;

// What the housekeeping loop keeps between its steps. Housekeeping loop only.
struct Housekeeping {
    bool audio_busy = false;
    std::int64_t next_audio_ms = 0;
    bool stopping = false; // the program was asked to stop for the end
};
static Housekeeping housekeeping;

// The orderly end, in two steps so that no loop blocks in it: the program is asked to stop, and
// once it has parked (its acknowledgement wakes this loop) the files are closed and the process
// ends. Every orderly end is a success: a close, Ctrl+Break, or an error report answered No.
static void step_shutdown(Housekeeping& h) {
    if (!h.stopping) {
        h.stopping = true;
        host_state.stop_requested.store(1);
        host_state.event_pending.store(1);
        wake(program_wakeup);
    }
    if ((host_state.shutdown_acks.load() & ack_all) != ack_all) return;
    close_all_files();
    audio_close();
    system_end(0);
}

// One step: toward the end when a close or end was asked for, else look after the tones while
// they play. Returns when the next step is due (no_deadline: only when woken by a tone, a close or
// end request, or an acknowledgement). Frames are for the front end's thread to take (port_view).
std::int64_t housekeeping_step() {
    Housekeeping& h = housekeeping;
    housekeeping_wakeup.nudged.store(false);
    if (host_state.close_requested.load() != 0 || host_state.end_requested.load()) {
        step_shutdown(h);
        return no_deadline;
    }
    std::int64_t now = ms_clock();
    if ((h.audio_busy && now >= h.next_audio_ms) || (!h.audio_busy && tones_waiting())) {
        h.audio_busy = audio_service();
        h.next_audio_ms = now + audio_pass_ms;
    }
    return h.audio_busy ? h.next_audio_ms : no_deadline;
}

void reset_process_state() {
    reset_host_state();
    reset_errors();
    reset_clock();
    close_all_files();
    reset_keyboard();
    reset_text_screens();
    reset_screen_news();
    reset_message_boxes();
    reset_renderer();
    reset_tones();
    reset_random();
    reset_port();
    housekeeping = Housekeeping();
}

// What the program thread runs. Set by host_main before the threads start.
static void (*program_routine)() = nullptr;

static void program_thread() {
    if (program_routine) program_routine();
    park_program_thread();
}

int host_main(int argc, char** argv, void (*program)()) {
    program_routine = program;
    const FrontEnd& front = *the_front_end;
    if (front.says_news) want_screen_news();
    if (front.own_cursor) draw_cursor_in_frames(false);
    // Every start-up failure ends here, before any thread of ours runs; the front end said why.
    if (front.start && !front.start(argc, argv)) system_end(exit_no_display_mode);
    audio_open();
    set_clock_base();
    fill_held_keys(KeyboardState{}); // the front end may hand in what is held as it opens
    start_presenter();
    // Where a front end says the game, the screen's lines come before a box's.
    if (screen_news_wanted()) set_before_box(note_screen);
    if (front.open_display) front.open_display();
    the_system->run_threads(program_thread, housekeeping_step, housekeeping_wakeup);
    if (front.run) front.run();
    return 0;
}
