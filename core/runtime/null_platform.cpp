// The platform of the tests, fuzzers and benchmarks: no window, no box, and an audio output that
// plays every block at once.
#include "core/runtime/platform.h"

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
bool null_file_closed() { return true; }
void null_end(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

const Platform null_platform = {
    null_start,         null_audio_open,  null_enter_data_folder, null_keyboard_state, null_open_display,
    null_run,           null_frame_ready, null_message_box,       null_audio_queue,    null_audio_blocks_done,
    null_audio_playing, null_audio_idle,  null_audio_close,       null_trap_faults,    null_file_closed,
    null_end,
};

const Platform* platform = &null_platform;

void platform_end(int status) {
    platform->end(status);
    std::_Exit(status); // a platform's end does not return; this only keeps the promise
}
