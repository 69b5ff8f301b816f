// The game in the terminal it was started from: the page as text cells, keys as the terminal sends
// them, boxes drawn over the page; POSIX's system.
#include "platform/posix/posix.h"
#include "platform/terminal/terminal.h"

namespace {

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

} // namespace

extern const FrontEndEntry terminal_front_end_entry = {
    .name = "terminal",
    .option = "--terminal",
    .help = "  --terminal  play in this terminal instead of a window: no display needed\n"
            "              (over ssh, say); the terminal needs 80 x 24 or more\n",
    .toolkit_options_with_value = nullptr,
    .toolkit_flags = nullptr,
    .toolkit_help = "",
    .front_end = &terminal_front_end,
    .system = &posix_system,
};
