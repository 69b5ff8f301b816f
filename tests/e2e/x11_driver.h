// Drives the real program as a person would: starts it, finds its window, types with XTest,
// reads the window's pixels back as text, and asks the window to close.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Kept free of Xlib's headers, whose macros clash with test frameworks.
using Window = unsigned long;
struct _XDisplay;

// How long a test waits for something that must happen. Only a hang runs it out: beside another
// build a sanitizer build can take seconds over what takes milliseconds on a quiet machine.
// How quickly things happen is measured by ./bench.sh, not asserted here.
constexpr int patience_ms = 20000;

struct RunningProgram {
    pid_t pid = -1;
    int exit_status = -1; // set once it has ended
};

// Standard error goes to stderr_path when one is given. An environment entry without '=' removes
// that variable.
RunningProgram start_program(const std::string& executable, const std::string& working_dir,
                             const std::vector<std::string>& environment, const std::string& stderr_path = "",
                             const std::vector<std::string>& arguments = {});
// Waits up to the timeout; true when it ended (exit_status is then set).
bool wait_for_exit(RunningProgram& p, int timeout_ms);
void kill_program(RunningProgram& p);
// A sanitizer build ends the program with status 66 or an abort when it reports anything.
void expect_no_sanitizer_report(RunningProgram& p);
// Where each thread of a running process stands (name, state, kernel wait), for a failure message.
std::string describe_threads(const RunningProgram& p);

_XDisplay* test_display();
// Points every function below at a connection of its own to another X server; false when it
// cannot connect. leave_display closes that connection and goes back to the suite's server.
bool use_display(const std::string& name);
void leave_display();

// An X server of a test's own, which the test can end without disturbing the suite's.
struct PrivateXServer {
    pid_t pid = -1;
    std::string name; // ":N", empty when it did not start
};
PrivateXServer start_private_x_server(const std::string& screen = "1280x800x24");
// Ends it with SIGTERM (a killed server leaves its lock file and display number behind).
void stop_private_x_server(PrivateXServer& server);
Window find_window(const std::string& title, int timeout_ms); // 0 when none appeared
// A window manager has named its window on the root (EWMH) and that window exists.
bool window_manager_running();
// The window is a child of the root again and shown (a window manager that went has let it go).
bool back_on_the_root(Window w);
// A window manager has taken the window in hand (it set the window's WM_STATE).
bool managed_by_window_manager(Window w);
void move_and_focus(Window w);
struct WindowGeometry {
    int x, y, width, height;
};
WindowGeometry window_geometry(Window w);

// Keys by X keysym name ("a", "Return", "Pause"); modifiers held around it ("Control_L", "Alt_L").
// One key down or up, as a person holds a key while doing something else.
void key_event(const std::string& keysym, bool down);
// A plain window of the test's own, mapped, to take the focus away from the program's.
Window open_plain_window();
void close_plain_window(Window w);
// Gives the window the input focus, as a window manager does when a person clicks it.
void give_focus(Window w);
// Gives the window the focus until it has it (a window manager may move the focus meanwhile).
bool keep_focus(Window w, int timeout_ms);
void tap_key(const std::string& keysym, const std::vector<std::string>& modifiers = {}, int settle_ms = 15);
void type_string(const std::string& text);

// Locks or unlocks a lock key's modifier ("Caps_Lock", "Num_Lock") through XKB, which turns its
// indicator on or off as the key itself would.
void set_lock_key(const std::string& keysym, bool on);
// The modifiers locked on the server (Caps Lock's, Num Lock's): the server keeps them for every
// later client, so a test that taps a lock key puts them back as it found them.
unsigned locked_modifiers();
void lock_modifiers(unsigned locked);
struct LocksKept {
    unsigned at_start = locked_modifiers();
    ~LocksKept() { lock_modifiers(at_start); }
};

void send_close_request(Window w);
// A click of the first mouse button at a point of the window, as XTest makes it.
void click_at(Window w, int x, int y);
// Destroys the window from the test's own connection, as another client (xdotool windowclose) can.
void destroy_window(Window w);
void resize_window(Window w, int width, int height);

// Pixels as 0xRRGGBB, row-major.
std::vector<std::uint32_t> grab_pixels(Window w, int width, int height);
// Text cells decoded by matching each 8 x 16 cell with the font: '?' where none matches.
std::vector<std::string> decode_text(const std::vector<std::uint32_t>& pixels, int width, int x0, int y0,
                                     int columns, int rows, std::uint32_t ink, bool ignore_cursor_row);
std::vector<std::string> read_screen_text(Window w); // the 80 x 25 page of the game window

// Polls until ready() holds or the timeout (on the clock) passes; true when it held.
bool wait_until(const std::function<bool()>& ready, int timeout_ms, int poll_ms = 20);
// Polls until the screen shows the line somewhere, or the timeout passes.
bool wait_for_line(Window w, const std::string& line, int timeout_ms);
// Polls until the screen's rows satisfy the test; returns them, or nothing when the timeout passed.
std::vector<std::string>
wait_for_screen(Window w, const std::function<bool(const std::vector<std::string>&)>& ready, int timeout_ms);
