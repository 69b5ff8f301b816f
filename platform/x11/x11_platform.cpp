#include "platform/x11/x11_platform.h"

#include "platform/openal/openal_audio.h"
#include "platform/posix/posix.h"
#include "platform/x11/x11.h"

namespace {

bool x11_start(int& argc, char** argv) { return start_x11(argc, argv); }
void x11_open_display() { create_window(); }
void x11_run() { run_window_loop(); }
// The kernel has every write the moment it returns: closing takes no further step.
bool files_need_no_step() { return true; }

} // namespace

const Platform x11_platform = {
    x11_start,           openal_open,       posix_enter_data_folder,
    read_keyboard_state, x11_open_display,  x11_run,
    frame_ready_x11,     x11_message_box,   openal_queue,
    openal_blocks_done,  openal_playing,    openal_idle,
    openal_close,        posix_trap_faults, files_need_no_step,
    posix_end,
};
