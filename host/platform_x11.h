// Our own small layer over X11 for what FreeGLUT does not give: close requests that leave the
// window in place, the Pause and Break keys, and the keyboard's lock and modifier states.
#pragma once
#include "io/keyboard.h" // KeyboardState

// Drives FreeGLUT's event processing for the rest of the process; never returns.
[[noreturn]] void run_window_loop();

// The lock states, and with them the held modifier keys when asked, on an X connection owned by the
// calling thread; all off without a display. The periodic lock-key sync needs only the locks.
KeyboardState read_keyboard_state(bool with_modifiers);

// Makes a lost X connection, on any thread and any connection, end the process at once with
// exit_lost_display and one line on standard error. Call before the first connection opens.
void watch_for_lost_display();
