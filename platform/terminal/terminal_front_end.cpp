// The game in the terminal it was started from: the page as text cells, keys as the terminal sends
// them, boxes drawn over the page; POSIX's system.
#include "platform/openal/openal_audio.h"
#include "platform/posix/posix.h"
#include "platform/terminal/terminal.h"

namespace {

const FrontEnd terminal_front_end = {
    .start = terminal_start,
    .audio_open = openal_open,
    .silence_without_device = true, // a terminal game plays on where the machine has no sound
    .open_display = terminal_open_display,
    .run = terminal_run,
    .frame_ready = terminal_frame_ready,
    .box_changed = terminal_frame_ready, // the core keeps the box; the loop draws it
    .audio_queue = openal_queue,
    .audio_blocks_done = openal_blocks_done,
    .audio_playing = openal_playing,
    .audio_idle = openal_idle,
    .audio_close = openal_close,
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
