// What the files of the X11 platform share: the FreeGLUT window, the keys it hands in, and
// everything that shows a frame or changes the window's size (window.cpp); the X event hooks,
// keyboard state, error handlers and the window loop (x11_events.cpp), which calls the window and
// the box and never the other way round; and the painted message box (message_box.cpp). x11_front_end.cpp
// assembles them into the front end.
#pragma once
#include "core/seam/port.h"

#include <cstdint>
#include <string>
#include <vector>

// Xlib's connection, declared here so that this header brings none of Xlib's macros along.
typedef struct _XDisplay Display;
struct pollfd;

// window.cpp, window thread only.
// FreeGLUT reaches the display; false when it offers no double-buffered RGBA mode with depth.
bool init_glut(int& argc, char** argv);
void create_window();
void repaint_window();
void reshape_window(int width, int height);
// The window loop calls these: a view was taken (a new frame, the present mode); a draw is wanted
// at once (a key changed the present mode, or a size or full-screen request waits for FreeGLUT's
// next pass).
void show_view(const View& view);
bool redraw_wanted();
// FreeGLUT's keys as the port's codes: a character with the active modifiers, and special keys
// (0 for keys not used).
std::uint32_t character_key_code(unsigned char c, int glut_modifiers);
std::uint32_t special_key_code(int glut_key);
// Copies a rectangle of the back buffer (origin bottom left) to the window and leaves the back
// buffer as it is (GLX_MESA_copy_sub_buffer). Without it every frame swaps the whole buffer.
bool can_copy_to_window();
void copy_to_window(int x, int y, int width, int height);
// Puts a rectangle of a frame (0xAARRGGBB, row length stride, origin top left) straight into the
// window, where its visual takes such pixels as they are (24-bit TrueColor, 32 bits a pixel).
bool can_put_to_window();
void put_to_window(const std::uint32_t* pixels, int stride, int x, int y, int width, int height);
// GL drew into the window (a swap or a copy): the next put waits for it.
void note_gl_drawn();
// Full screen on or off: asked of the window manager where one runs, done by the window itself
// where none does.
void set_full_screen(bool on);
// The window manager holds the window in full screen (its state says so).
bool held_full_screen();

// x11_events.cpp.
// Thread support, the handlers for a lost connection, protocol errors and FreeGLUT's errors, then
// FreeGLUT reaches the display (init_glut).
bool start_x11(int& argc, char** argv);
// Hands in the held keys and the locks, then opens the window (create_window).
void open_x11();
// The display the window uses: -display NAME's where the command line gave one, else null, which
// Xlib reads as DISPLAY's. The boxes and the lock keys open the same. Set by start_x11.
const char* x11_display_name();
// A set-up call failed: one line with the reason (errno's) and the end for no usable display.
[[noreturn]] void x11_set_up_failed(const char* what);
// The lock states and the held modifier keys on a connection; all off without one.
KeyboardState keyboard_state_on(Display* display);
KeyboardState read_keyboard_state(); // on a connection of its own, once at start-up
void frame_ready_x11();              // any thread: something new to view, a frame or the box
[[noreturn]] void run_window_loop();

// message_box.cpp, window thread only: the boxes the core keeps, each in a window of its own on a
// connection of its own. The loop shows them as the view lists them (opened, a mark moved, closed)
// whenever they change, polls their connections and hands the top one's events to the core.
constexpr int max_shown_boxes = 8;
void x11_show_boxes(const std::vector<MessageBox>& boxes);
int x11_box_connections(pollfd* fds); // at most max_shown_boxes; returns how many
void x11_take_box_events();
// The channel masks of a TrueColor visual.
struct PixelMasks {
    unsigned long red, green, blue;
};
// A 0xRRGGBB colour as the visual's pixel value.
unsigned long server_pixel(const PixelMasks& masks, std::uint32_t rgb);
