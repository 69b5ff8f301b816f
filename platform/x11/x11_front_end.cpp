// The desktop's front end: a FreeGLUT window on X11 and OpenAL for the tones, on POSIX's system.
// The default: what plays when no front end's option is given.
#include "platform/openal/openal_audio.h"
#include "platform/posix/posix.h"
#include "platform/x11/x11.h"

namespace {

const FrontEnd x11_front_end = {
    .start = start_x11,
    .open_display = open_x11,
    .run = run_window_loop,
    .wake = frame_ready_x11,
};

// FreeGLUT's own options: the first two take the next argument as their value.
const char* const toolkit_options_with_value[] = {"-display", "-geometry", nullptr};
const char* const toolkit_flags[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync", nullptr};

} // namespace

extern const FrontEndEntry x11_front_end_entry = {
    .name = "window",
    .option = "",
    .help = "",
    .toolkit_options_with_value = toolkit_options_with_value,
    .toolkit_flags = toolkit_flags,
    .toolkit_help = "  The window also takes the X toolkit's options: -display NAME, -geometry WxH+X+Y,\n"
                    "  -iconic, -sync, -direct, -indirect and -gldebug.\n",
    .front_end = &x11_front_end,
    .system = &posix_system,
    .sound = &openal_sound,
};
