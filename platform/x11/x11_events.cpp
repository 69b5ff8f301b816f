#include "platform/x11/x11.h"

#include "platform/posix/posix.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>
#include <atomic>
#include <bit>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The indicator bits of the three lock keys, looked up once for a connection.
struct LockBits {
    unsigned caps = 0, num = 0, scroll = 0;
};

LockBits lock_bits(Display* display) {
    auto bit = [display](const char* name) {
        int index = -1;
        XkbGetNamedIndicator(display, XInternAtom(display, name, False), &index, nullptr, nullptr, nullptr);
        return index >= 0 ? 1u << index : 0u;
    };
    return {bit("Caps Lock"), bit("Num Lock"), bit("Scroll Lock")};
}

KeyboardState locks_from(unsigned indicators, const LockBits& bits) {
    KeyboardState k{};
    k.caps_lock_on = (indicators & bits.caps) != 0;
    k.num_lock_on = (indicators & bits.num) != 0;
    k.scroll_lock_on = (indicators & bits.scroll) != 0;
    return k;
}

// What FreeGLUT must not see: close requests (it would destroy the window) and the Pause key (it
// has no callback for it). Xlib hands every event from the wire to a converter before it is queued;
// ours runs the usual one and keeps these two kinds out of the queue, so no reader, FreeGLUT
// included, can take them first.
struct Interceptor {
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
    KeyCode pause_key = 0;
    Bool (*usual_client_message)(Display*, XEvent*, xEvent*) = nullptr;
    Bool (*usual_key_press)(Display*, XEvent*, xEvent*) = nullptr;
    Bool (*usual_key_release)(Display*, XEvent*, xEvent*) = nullptr;
    // Lock-key changes arrive as XKB indicator notifications, taken here as well.
    int xkb_event = -1;
    LockBits locks;
    Bool (*usual_xkb)(Display*, XEvent*, xEvent*) = nullptr;
    // Focus changes, handed to FreeGLUT as crossings (take_focus_event).
    Bool (*usual_focus_in)(Display*, XEvent*, xEvent*) = nullptr;
    Bool (*usual_focus_out)(Display*, XEvent*, xEvent*) = nullptr;
    // The game's window, and whether another client destroyed it (take_destroy; read by the loop).
    Window window = 0;
    Bool (*usual_destroy)(Display*, XEvent*, xEvent*) = nullptr;
    std::atomic<bool> window_gone{false};
};
Interceptor interceptor;

// Frames wait: the program thread's prints add to it, the window loop polls it. Made once.
int frame_ready_fd() {
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) x11_set_up_failed("no event counter for the frames (eventfd)");
    return fd;
}

// Runs with the display locked: it calls no Xlib function.
Bool take_client_message(Display* display, XEvent* event, xEvent* wire) {
    if (!interceptor.usual_client_message(display, event, wire)) return False;
    if (event->xclient.message_type == interceptor.wm_protocols &&
        Atom(event->xclient.data.l[0]) == interceptor.wm_delete_window) {
        port_event({.kind = EventKind::close_asked});
        return False;
    }
    return True;
}

// Another client destroyed the window (xdotool windowclose, say): the game ends as when the window
// is closed, and nothing more is drawn into a window that is gone. Runs with the display locked.
Bool take_destroy(Display* display, XEvent* event, xEvent* wire) {
    if (!interceptor.usual_destroy(display, event, wire)) return False;
    if (event->xdestroywindow.window != interceptor.window) return True;
    interceptor.window_gone.store(true);
    port_event({.kind = EventKind::close_asked});
    return False;
}

Bool take_pause_key(Display* display, XEvent* event, xEvent* wire, bool down) {
    auto usual = down ? interceptor.usual_key_press : interceptor.usual_key_release;
    if (!usual(display, event, wire)) return False;
    if (interceptor.pause_key == 0 || event->xkey.keycode != interceptor.pause_key) return True;
    // The event's own state: FreeGLUT hands in the Ctrl pressed before it only later.
    if (down)
        port_event(
            {.kind = EventKind::key_down, .code = key_pause, .ctrl = (event->xkey.state & ControlMask) != 0});
    else
        port_event({.kind = EventKind::key_up, .code = key_pause});
    return False;
}

Bool take_key_press(Display* d, XEvent* e, xEvent* w) { return take_pause_key(d, e, w, true); }
Bool take_key_release(Display* d, XEvent* e, xEvent* w) { return take_pause_key(d, e, w, false); }

// Runs with the display locked: it calls no Xlib function.
Bool take_xkb_event(Display* display, XEvent* event, xEvent* wire) {
    if (!interceptor.usual_xkb(display, event, wire)) return False;
    const auto* xkb = reinterpret_cast<const XkbEvent*>(event);
    if (xkb->any.xkb_type != XkbIndicatorStateNotify) return True;
    port_event({.kind = EventKind::locks, .keyboard = locks_from(xkb->indicators.state, interceptor.locks)});
    return False;
}

// Focus changes must be acted on in the order FreeGLUT hands out the events around them (a key
// pressed before the focus left is dispatched after this hook runs), and FreeGLUT has no focus
// callback. So a real focus change becomes a crossing event, which FreeGLUT dispatches in order
// to the entry callback (on_focus); the pointer's own crossings mean nothing to the game and are
// dropped. Runs with the display locked: it calls no Xlib function.
Bool take_focus_event(Display* display, XEvent* event, xEvent* wire, bool in) {
    auto usual = in ? interceptor.usual_focus_in : interceptor.usual_focus_out;
    if (!usual(display, event, wire)) return False;
    if (event->xfocus.mode != NotifyNormal && event->xfocus.mode != NotifyWhileGrabbed) return True;
    if (event->xfocus.detail == NotifyInferior) return True; // within our own window
    XFocusChangeEvent focus = event->xfocus;
    XCrossingEvent crossing{};
    crossing.type = in ? EnterNotify : LeaveNotify;
    crossing.serial = focus.serial;
    crossing.send_event = focus.send_event;
    crossing.display = focus.display;
    crossing.window = focus.window;
    crossing.mode = NotifyNormal;
    crossing.detail = NotifyNonlinear;
    crossing.same_screen = True;
    crossing.focus = in;
    event->xcrossing = crossing;
    return True;
}
Bool take_crossing(Display*, XEvent*, xEvent*) { return False; }
Bool take_focus_in(Display* d, XEvent* e, xEvent* w) { return take_focus_event(d, e, w, true); }
Bool take_focus_out(Display* d, XEvent* e, xEvent* w) { return take_focus_event(d, e, w, false); }

// Asks for lock-key changes as events and reads the state once, which covers any change since
// start-up read it.
void watch_lock_keys(Display* display) {
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &interceptor.xkb_event, &error_base, &major, &minor)) return;
    interceptor.locks = lock_bits(display);
    XLockDisplay(display);
    interceptor.usual_xkb = XESetWireToEvent(display, interceptor.xkb_event, take_xkb_event);
    XUnlockDisplay(display);
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                          XkbAllIndicatorsMask);
    unsigned indicators = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators) == Success)
        port_event({.kind = EventKind::locks, .keyboard = locks_from(indicators, interceptor.locks)});
}

void on_close_fallback() { port_event({.kind = EventKind::close_asked}); }

// Xlib's own way out calls exit(), whose handlers deadlock or crash under threads still inside
// FreeGLUT and Mesa, and several threads may lose the connection at once. The first one here ends
// the process with _exit; the rest wait for that. Files are written straight to the kernel with no
// buffer of ours, so the descriptors _exit closes lose nothing. Runs with the display locked: no
// Xlib calls.
int on_lost_display(Display*) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) pause();
    static const char line[] = "numbers: lost the connection to the display\n";
    if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
        // Nothing more can be said: end all the same.
    }
    system_end(exit_lost_display);
}

// Xlib's default protocol-error handler prints and calls exit(), the same deadly path. A failed
// request (a window gone before a call on it, say) is reported in one line and the program goes on.
int on_protocol_error(Display* display, XErrorEvent* error) {
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "numbers: X protocol error: %s (code %d, request %d.%d, resource 0x%lx)\n", text,
                 int(error->error_code), int(error->request_code), int(error->minor_code), error->resourceid);
    return 0;
}

// FreeGLUT's own failures (no display, say) end here at once: its way out is exit(), whose
// handlers would run under our threads.
void on_glut_error(const char* format, va_list args) {
    char said[512];
    std::vsnprintf(said, sizeof said, format, args);
    // Without a display (over ssh, say) the terminal is the one way left to play.
    const char* hint = std::strncmp(said, "failed to open display", 22) == 0
                           ? "; numbers --terminal plays in this terminal"
                           : "";
    std::fprintf(stderr, "numbers: %s%s\n", said, hint);
    system_end(exit_no_display_mode);
}

void on_glut_warning(const char* format, va_list args) {
    std::fputs("numbers: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

// FreeGLUT's entry callback, which takes our focus changes in event order: a loss lets the held
// keys go, since their releases will reach another window; a gain reads Shift, Ctrl and Alt afresh
// from the server, since their presses and releases meanwhile went elsewhere.
void on_focus(int state) {
    if (state == GLUT_LEFT)
        port_event({.kind = EventKind::focus_lost});
    else
        port_event({.kind = EventKind::focus_gained, .keyboard = keyboard_state_on(glXGetCurrentDisplay())});
}

// The last view, kept: its boxes are copied again only when they change.
View last_view;

// The port's clock is milliseconds; poll's timeout counts the same.
void take_view(std::int64_t& next_ms) {
    View& view = last_view;
    int box_stamp = view.box_stamp;
    port_view(view, ViewForm::pixels);
    next_ms = view.next_ms;
    show_view(view);
    if (view.box_stamp != box_stamp) x11_show_boxes(view.boxes);
}

} // namespace

// SIGTERM, SIGINT, SIGHUP and SIGQUIT, read by the window loop. Made by start_x11 before any thread.
static int end_signals = -1;
// -display NAME from the command line, for every connection the program opens. Set by start_x11.
static std::string display_name;

const char* x11_display_name() { return display_name.empty() ? nullptr : display_name.c_str(); }

void x11_set_up_failed(const char* what) {
    std::fprintf(stderr, "numbers: %s: %s\n", what, std::strerror(errno));
    system_end(exit_no_display_mode);
}

bool start_x11(int& argc, char** argv) {
    // FreeGLUT takes -display from the arguments; the boxes' connections need it too.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0) display_name = argv[i + 1];
    // Before any thread: every thread inherits the mask, so the signals reach the loop alone.
    end_signals = posix_signal_fd({SIGTERM, SIGINT, SIGHUP, SIGQUIT});
    if (end_signals < 0) x11_set_up_failed("could not read the end signals (signalfd)");
    frame_ready_fd(); // made before any thread, failing here if it must
    XInitThreads();
    // Before any connection is opened: the handlers cover every one of them.
    XSetIOErrorHandler(on_lost_display);
    XSetErrorHandler(on_protocol_error);
    glutInitErrorFunc(on_glut_error);
    glutInitWarningFunc(on_glut_warning);
    if (init_glut(argc, argv)) return true;
    std::fputs("numbers: the display offers no double-buffered RGBA mode with a depth buffer\n", stderr);
    return false;
}

// The held keys and the locks are read as the window opens, before any key can come.
void open_x11() {
    posix_start_up();
    port_event({.kind = EventKind::keys_at_open, .keyboard = read_keyboard_state()});
    create_window();
}

void frame_ready_x11() {
    std::uint64_t one = 1;
    if (write(frame_ready_fd(), &one, sizeof one) < 0) {
        // Only a full counter refuses, and then the window has a frame to look at anyway.
    }
}

namespace {

// Our hooks into Xlib's event conversion (the close request, the window's end, Pause, focus), the
// error handler, focus changes and the lock keys: what FreeGLUT's callbacks do not give.
void install_event_hooks(Display* display) {
    interceptor.wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    interceptor.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    interceptor.pause_key = XKeysymToKeycode(display, XK_Pause);
    interceptor.window = glXGetCurrentDrawable();
    XLockDisplay(display);
    interceptor.usual_destroy = XESetWireToEvent(display, DestroyNotify, take_destroy);
    interceptor.usual_client_message = XESetWireToEvent(display, ClientMessage, take_client_message);
    interceptor.usual_key_press = XESetWireToEvent(display, KeyPress, take_key_press);
    interceptor.usual_key_release = XESetWireToEvent(display, KeyRelease, take_key_release);
    interceptor.usual_focus_in = XESetWireToEvent(display, FocusIn, take_focus_in);
    interceptor.usual_focus_out = XESetWireToEvent(display, FocusOut, take_focus_out);
    XESetWireToEvent(display, EnterNotify, take_crossing);
    XESetWireToEvent(display, LeaveNotify, take_crossing);
    XUnlockDisplay(display);
    glutEntryFunc(on_focus);
    // FreeGLUT may have put its own handler in place while it opened the display.
    XSetErrorHandler(on_protocol_error);
    // Focus changes are asked for beside whatever FreeGLUT selected.
    Window window = glXGetCurrentDrawable();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes))
        XSelectInput(display, window, attributes.your_event_mask | FocusChangeMask);
    // Belt and braces: should FreeGLUT ever see a close request, it only reports it.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCloseFunc(on_close_fallback);
    watch_lock_keys(display);
}

// An end signal waiting: ended in order, as a close request (an update of the table finishes,
// files close); nobody is there to answer a box (a shutdown, a logout): it is taken as declined.
void take_end_signal() {
    if (int signal = posix_take_signal(end_signals)) {
        posix_end_for_signal(signal);
        port_event({.kind = EventKind::end_signal});
    }
}

} // namespace

void run_window_loop() {
    Display* display = glXGetCurrentDisplay();
    install_event_hooks(display);
    // After these three, the boxes' own connections while boxes show.
    pollfd fds[3 + max_shown_boxes] = {
        {ConnectionNumber(display), POLLIN, 0}, {frame_ready_fd(), POLLIN, 0}, {end_signals, POLLIN, 0}};
    // The first frame is due at once; after that the port says when (a blink phase, a settled change).
    std::int64_t next_frame_ms = 0;
    for (;;) {
        glutMainLoopEvent();
        // With the window gone the shutdown is under way; only the end signals still mean anything.
        while (interceptor.window_gone.load())
            if (poll(fds + 2, 1, -1) > 0) take_end_signal();
        if (redraw_wanted()) {
            take_view(next_frame_ms); // the present mode a key changed comes with the view
            glutPostRedisplay();
            continue;
        }
        // XPending also sends what is still buffered, so nothing waits in Xlib while we sleep.
        if (XPending(display) != 0) continue;
        if (next_frame_ms != no_frame_due && the_system->now_ms() >= next_frame_ms) {
            take_view(next_frame_ms);
            continue;
        }
        // Sleep until X has something for us or the box, the text or the box changed, or the next
        // frame falls due.
        int boxes = x11_box_connections(fds + 3);
        if (poll(fds, nfds_t(3 + boxes), port_delay_ms(next_frame_ms)) <= 0) continue;
        if (fds[2].revents & POLLIN) take_end_signal();
        if (std::any_of(fds + 3, fds + 3 + boxes, [](const pollfd& f) { return f.revents & POLLIN; }))
            x11_take_box_events();
        if (fds[1].revents & POLLIN) {
            std::uint64_t frames = 0;
            if (read(frame_ready_fd(), &frames, sizeof frames) == sizeof frames) take_view(next_frame_ms);
        }
    }
}

KeyboardState read_keyboard_state() {
    Display* display = XOpenDisplay(x11_display_name());
    if (!display) return {};
    KeyboardState k = keyboard_state_on(display);
    XCloseDisplay(display);
    return k;
}

KeyboardState keyboard_state_on(Display* display) {
    unsigned indicators = 0;
    XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators);
    KeyboardState k = locks_from(indicators, lock_bits(display));
    char keys[32];
    XQueryKeymap(display, keys);
    auto down = [&](KeySym sym) {
        KeyCode code = XKeysymToKeycode(display, sym);
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    k.scroll_lock_down = down(XK_Scroll_Lock);
    k.left_shift = down(XK_Shift_L);
    k.right_shift = down(XK_Shift_R);
    k.left_ctrl = down(XK_Control_L);
    k.right_ctrl = down(XK_Control_R);
    k.left_alt = down(XK_Alt_L);
    k.right_alt = down(XK_Alt_R);
    return k;
}
