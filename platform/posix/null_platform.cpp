// The platform of the tests, fuzzers and benchmarks: no window, no box, and an audio output that
// plays every block at once; files, time and threads as every POSIX platform has them.
#include "platform/posix/posix.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Blocks handed to the null output. Housekeeping thread only, as every audio call.
std::uint64_t null_blocks_queued = 0;

bool null_start(int&, char**) { return true; }
AudioStatus null_audio_open() { return AudioStatus::ready; }
void null_enter_data_folder() {}
KeyboardState null_keyboard_state() { return {}; }
void null_open_display() {}
void null_run() {}
void null_frame_ready() {}
MessageAnswer null_message_box(const std::string&, const std::string&, MessageButtons) {
    return MessageAnswer::none;
}
bool null_audio_queue(const std::int16_t*, int) {
    ++null_blocks_queued;
    return true;
}
std::uint64_t null_audio_blocks_done() { return null_blocks_queued; }
bool null_audio_playing() { return false; }
void null_audio_idle(bool) {}
void null_audio_close() {}
void null_trap_faults(void (*)(std::int32_t)) {}
void null_end(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

const Platform null_platform = {
    .start = null_start,
    .audio_open = null_audio_open,
    .enter_data_folder = null_enter_data_folder,
    .keyboard_state = null_keyboard_state,
    .open_display = null_open_display,
    .run_threads = posix_run_threads,
    .run = null_run,
    .frame_ready = null_frame_ready,
    .message_box = null_message_box,
    .audio_queue = null_audio_queue,
    .audio_blocks_done = null_audio_blocks_done,
    .audio_playing = null_audio_playing,
    .audio_idle = null_audio_idle,
    .audio_close = null_audio_close,
    .trap_faults = null_trap_faults,
    .now_ms = posix_now_ms,
    .calendar_now = posix_calendar_now,
    .wait = posix_wait,
    .wake = posix_wake,
    .sleep = posix_sleep,
    .file_open = posix_file_open,
    .file_read = posix_file_read,
    .file_write = posix_file_write,
    .file_close = posix_file_close,
    .end = null_end,
};
