#include "host/platform_x11.h"

#include "console/frames.h"
#include "console/window.h"
#include "host/host_state.h"
#include "io/clock.h"
#include "io/keyboard.h"

#include <cstring>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>
#include <atomic>
#include <cstdint>
#include <poll.h>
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
};
Interceptor interceptor;

// Runs with the display locked: it calls no Xlib function.
Bool take_client_message(Display* display, XEvent* event, xEvent* wire) {
    if (!interceptor.usual_client_message(display, event, wire)) return False;
    if (event->xclient.message_type == interceptor.wm_protocols &&
        Atom(event->xclient.data.l[0]) == interceptor.wm_delete_window) {
        host_state.close_requested.fetch_or(1);
        wake(housekeeping_wakeup);
        return False;
    }
    return True;
}

Bool take_pause_key(Display* display, XEvent* event, xEvent* wire, bool down) {
    auto usual = down ? interceptor.usual_key_press : interceptor.usual_key_release;
    if (!usual(display, event, wire)) return False;
    if (interceptor.pause_key == 0 || event->xkey.keycode != interceptor.pause_key) return True;
    // Ctrl+Pause is the Break key.
    std::uint32_t code = (event->xkey.state & ControlMask) ? key_break : key_pause;
    if (down)
        key_down(code);
    else
        key_up(code);
    return False;
}

Bool take_key_press(Display* d, XEvent* e, xEvent* w) { return take_pause_key(d, e, w, true); }
Bool take_key_release(Display* d, XEvent* e, xEvent* w) { return take_pause_key(d, e, w, false); }

// Runs with the display locked: it calls no Xlib function.
Bool take_xkb_event(Display* display, XEvent* event, xEvent* wire) {
    if (!interceptor.usual_xkb(display, event, wire)) return False;
    const auto* xkb = reinterpret_cast<const XkbEvent*>(event);
    if (xkb->any.xkb_type != XkbIndicatorStateNotify) return True;
    sync_lock_keys(locks_from(xkb->indicators.state, interceptor.locks));
    return False;
}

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
        sync_lock_keys(locks_from(indicators, interceptor.locks));
}

void on_close_fallback() {
    host_state.close_requested.fetch_or(1);
    wake(housekeeping_wakeup);
}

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
    _exit(exit_lost_display);
}

} // namespace

void run_window_loop() {
    Display* display = glXGetCurrentDisplay();
    interceptor.wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    interceptor.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    interceptor.pause_key = XKeysymToKeycode(display, XK_Pause);
    XLockDisplay(display);
    interceptor.usual_client_message = XESetWireToEvent(display, ClientMessage, take_client_message);
    interceptor.usual_key_press = XESetWireToEvent(display, KeyPress, take_key_press);
    interceptor.usual_key_release = XESetWireToEvent(display, KeyRelease, take_key_release);
    XUnlockDisplay(display);
    // Belt and braces: should FreeGLUT ever see a close request, it only reports it.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCloseFunc(on_close_fallback);
    watch_lock_keys(display);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {frame_ready_fd(), POLLIN, 0}};
    for (;;) {
        glutMainLoopEvent();
        if (window_state.redraw_wanted) {
            window_state.redraw_wanted = false;
            glutPostRedisplay();
            continue;
        }
        if (window_state.shown_while_paused && !(host_state.paused.load() & paused_by_key)) {
            window_state.shown_while_paused = false;
            redraw_whole_window();
            continue;
        }
        // XPending also sends what is still buffered, so nothing waits in Xlib while we sleep.
        if (XPending(display) != 0) continue;
        // Sleep until X has something for us or a new frame is ready.
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t frames = 0;
            if (read(frame_ready_fd(), &frames, sizeof frames) == sizeof frames) show_new_frame();
        }
    }
}

namespace {
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
CopySubBuffer copy_sub_buffer() {
    static const CopySubBuffer copy = []() -> CopySubBuffer {
        Display* display = glXGetCurrentDisplay();
        if (!display) return nullptr;
        const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
        if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return nullptr;
        return reinterpret_cast<CopySubBuffer>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }();
    return copy;
}
} // namespace

bool can_copy_to_window() { return copy_sub_buffer() != nullptr; }

void copy_to_window(int x, int y, int width, int height) {
    copy_sub_buffer()(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, y, width, height);
}

void watch_for_lost_display() { XSetIOErrorHandler(on_lost_display); }

KeyboardState read_keyboard_state() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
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
    XCloseDisplay(display);
    return k;
}
