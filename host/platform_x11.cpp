#include "host/platform_x11.h"

#include "console/window.h"
#include "host/host_state.h"
#include "io/keyboard.h"

#include <algorithm>
#include <chrono>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>
#include <atomic>
#include <poll.h>
#include <unistd.h>

namespace {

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
};
Interceptor interceptor;

// Runs with the display locked: it calls no Xlib function.
Bool take_client_message(Display* display, XEvent* event, xEvent* wire) {
    if (!interceptor.usual_client_message(display, event, wire)) return False;
    if (event->xclient.message_type == interceptor.wm_protocols &&
        Atom(event->xclient.data.l[0]) == interceptor.wm_delete_window) {
        host_state.close_requested.fetch_or(1);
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

void on_close_fallback() { host_state.close_requested.fetch_or(1); }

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
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        glutMainLoopEvent();
        // Sleep until X has something for us or the repaint timer is due.
        if (XPending(display) == 0) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                next_repaint_due - std::chrono::steady_clock::now());
            poll(&fd, 1, int(std::clamp<long>(long(wait.count()) + 1, 0, 20)));
        }
    }
}

void watch_for_lost_display() { XSetIOErrorHandler(on_lost_display); }

KeyboardState read_keyboard_state(bool with_modifiers) {
    KeyboardState k{};
    thread_local Display* display = XOpenDisplay(nullptr);
    if (!display) return k;
    // One request reads every indicator; the bits of the three locks are looked up once.
    struct Bits {
        unsigned caps = 0, num = 0, scroll = 0;
    };
    thread_local Bits bits = [] {
        Bits b;
        auto bit = [](const char* name) {
            int index = -1;
            XkbGetNamedIndicator(display, XInternAtom(display, name, False), &index, nullptr, nullptr,
                                 nullptr);
            return index >= 0 ? 1u << index : 0u;
        };
        b.caps = bit("Caps Lock");
        b.num = bit("Num Lock");
        b.scroll = bit("Scroll Lock");
        return b;
    }();
    unsigned state = 0;
    XkbGetIndicatorState(display, XkbUseCoreKbd, &state);
    k.caps_lock_on = (state & bits.caps) != 0;
    k.num_lock_on = (state & bits.num) != 0;
    k.scroll_lock_on = (state & bits.scroll) != 0;
    if (!with_modifiers) return k;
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
