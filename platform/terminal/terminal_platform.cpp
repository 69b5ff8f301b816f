#include "platform/terminal/terminal_platform.h"

#include "platform/posix/posix.h"
#include "platform/terminal/terminal.h"

namespace {

// The kernel has every write the moment it returns: closing takes no further step.
bool files_need_no_step() { return true; }

} // namespace

const Platform terminal_platform = {
    terminal_start,          terminal_audio_open,
    posix_enter_data_folder, terminal_keyboard_state,
    terminal_open_display,   terminal_run,
    terminal_frame_ready,    terminal_message_box,
    terminal_audio_queue,    terminal_audio_blocks_done,
    terminal_audio_playing,  terminal_audio_idle,
    terminal_audio_close,    posix_trap_faults,
    files_need_no_step,      terminal_end,
};
