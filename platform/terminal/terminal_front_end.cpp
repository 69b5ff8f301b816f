#include "platform/terminal/terminal_front_end.h"

#include "platform/terminal/terminal.h"

const FrontEnd terminal_front_end = {
    .start = terminal_start,
    .audio_open = terminal_audio_open,
    .open_display = terminal_open_display,
    .run = terminal_run,
    .frame_ready = terminal_frame_ready,
    .show_box = terminal_message_box,
    .audio_queue = terminal_audio_queue,
    .audio_blocks_done = terminal_audio_blocks_done,
    .audio_playing = terminal_audio_playing,
    .audio_idle = terminal_audio_idle,
    .audio_close = terminal_audio_close,
    .give_back = terminal_give_back,
};
