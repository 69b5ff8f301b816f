/*
 * Binds each slot of the Platform table to a function of the X11, OpenAL or POSIX code, so that
 * code holding the table need name none of them. The three wrappers only forward their calls to
 * the X11 functions.
 */
#include "platform/x11/x11_platform.h"

#include "platform/openal/openal_audio.h"
#include "platform/posix/posix.h"
#include "platform/x11/x11.h"

namespace {

bool x11_start(int& argc, char** argv) { return start_x11(argc, argv); }
void x11_open_display() { create_window(); }
void x11_run() { run_window_loop(); }

} // namespace

// Designated initialisers must keep the order in which Platform declares its members, or this
// won't compile.
const Platform x11_platform = {
    .start = x11_start,
    .audio_open = openal_open,
    .enter_data_folder = posix_enter_data_folder,
    .keyboard_state = read_keyboard_state,
    .open_display = x11_open_display,
    .run_threads = posix_run_threads,
    .run = x11_run,
    .frame_ready = frame_ready_x11,
    .message_box = x11_message_box,
    .audio_queue = openal_queue,
    .audio_blocks_done = openal_blocks_done,
    .audio_playing = openal_playing,
    .audio_idle = openal_idle,
    .audio_close = openal_close,
    .trap_faults = posix_trap_faults,
    .now_ms = posix_now_ms,
    .calendar_now = posix_calendar_now,
    .wait = posix_wait,
    .wake = posix_wake,
    .sleep = posix_sleep,
    .file_open = posix_file_open,
    .file_read = posix_file_read,
    .file_write = posix_file_write,
    .file_close = posix_file_close,
    .end = posix_end,
};
