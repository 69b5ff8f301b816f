#include "host/platform_x11.h"

#include "console/display.h"
#include "host/host.h"

#include <algorithm>
#include <chrono>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

namespace {

struct Interceptor {
    Atom wm_protocols;
    Atom wm_delete_window;
    KeyCode pause_key;
};

// Runs with the display locked: it may only look at the event.
Bool intercepted(Display*, XEvent* event, XPointer arg) {
    auto* in = reinterpret_cast<Interceptor*>(arg);
    if (event->type == ClientMessage)
        return event->xclient.message_type == in->wm_protocols &&
               Atom(event->xclient.data.l[0]) == in->wm_delete_window;
    if (event->type == KeyPress || event->type == KeyRelease)
        return in->pause_key != 0 && event->xkey.keycode == in->pause_key;
    return False;
}

void on_close_fallback() { host_state.close_requested.fetch_or(1); }

} // namespace

void run_window_loop() {
    Display* display = glXGetCurrentDisplay();
    Interceptor in{XInternAtom(display, "WM_PROTOCOLS", False),
                   XInternAtom(display, "WM_DELETE_WINDOW", False), XKeysymToKeycode(display, XK_Pause)};
    // Should FreeGLUT ever see a close request itself, it only reports it.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCloseFunc(on_close_fallback);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        XEvent event;
        while (XCheckIfEvent(display, &event, intercepted, reinterpret_cast<XPointer>(&in))) {
            if (event.type == ClientMessage) {
                host_state.close_requested.fetch_or(1);
            } else {
                bool down = event.type == KeyPress;
                std::uint32_t code = (event.xkey.state & ControlMask) ? key_break : key_pause;
                if (down)
                    key_down(code);
                else
                    key_up(code);
            }
        }
        glutMainLoopEvent();
        // Sleep until X has something for us or the repaint timer is due.
        if (XPending(display) == 0) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                next_repaint_due - std::chrono::steady_clock::now());
            poll(&fd, 1, int(std::clamp<long>(long(wait.count()) + 1, 0, 20)));
        }
    }
}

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
