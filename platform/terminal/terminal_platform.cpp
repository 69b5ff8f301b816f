/*
 * Fills the game's platform table for play in a terminal: start, display, keys, boxes, sound and
 * the end go to the terminal's functions, while files, clocks, threads and waiting go to the POSIX
 * ones.
 */
#include "platform/terminal/terminal_platform.h"

#include "platform/posix/posix.h"
#include "platform/terminal/terminal.h"

// The header's extern declaration gives this const external linkage; without that include it would
// be local here. The initializers must keep the order of Platform's members.
const Platform terminal_platform = {
    .start = terminal_start,
    .audio_open = terminal_audio_open,
    .enter_data_folder = posix_enter_data_folder,
    .keyboard_state = terminal_keyboard_state,
    .open_display = terminal_open_display,
    .run_threads = posix_run_threads,
    .run = terminal_run,
    .frame_ready = terminal_frame_ready,
    .message_box = terminal_message_box,
    .audio_queue = terminal_audio_queue,
    .audio_blocks_done = terminal_audio_blocks_done,
    .audio_playing = terminal_audio_playing,
    .audio_idle = terminal_audio_idle,
    .audio_close = terminal_audio_close,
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
    .end = terminal_end,
};
