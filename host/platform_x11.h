// Our own small layer over X11 for what FreeGLUT does not give: close requests that leave the
// window in place, the Pause and Break keys, and the keyboard's lock and modifier states.
#pragma once
#include "io/keyboard.h" // KeyboardState

// Drives FreeGLUT's event processing for the rest of the process; never returns.
[[noreturn]] void run_window_loop();

// The lock states and the held modifier keys, read once at start-up on a connection of its own; all
// off without a display. Later lock-key changes arrive as events on the window's connection.
KeyboardState read_keyboard_state();

// Copies a rectangle of the back buffer (origin bottom left) to the window and leaves the back
// buffer as it is (GLX_MESA_copy_sub_buffer). Without it every frame swaps the whole buffer.
// Window thread only.
bool can_copy_to_window();
void copy_to_window(int x, int y, int width, int height);

// Makes a lost X connection, on any thread and any connection, end the process at once with
// exit_lost_display and one line on standard error. Call before the first connection opens.
void watch_for_lost_display();
