#include "platform/x11/x11_front_end.h"

#include "platform/openal/openal_audio.h"
#include "platform/x11/x11.h"

const FrontEnd x11_front_end = {
    .start = start_x11,
    .audio_open = openal_open,
    .keyboard_state = read_keyboard_state,
    .open_display = create_window,
    .run = run_window_loop,
    .frame_ready = frame_ready_x11,
    .show_box = x11_message_box,
    .audio_queue = openal_queue,
    .audio_blocks_done = openal_blocks_done,
    .audio_playing = openal_playing,
    .audio_idle = openal_idle,
    .audio_close = openal_close,
};
