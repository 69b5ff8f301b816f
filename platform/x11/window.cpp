#include "platform/x11/x11.h"

#include <GL/glew.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The window as the window thread last drew it. Window thread only.
struct WindowState {
    int client_width = 0;
    int client_height = 0;
    int full_screen_mode = 0; // as carried out: 0 windowed, 1 stretched, 2 aspect kept
    bool reshape_pending = false;
    bool must_redraw = false;
    bool redraw_wanted = false; // the window loop posts a display call for it
    std::uint64_t stamp_drawn = 0;
    FrameView frame;  // the newest frame taken from the port
    PresentMode mode; // as the newest view asked it
    GLuint texture = 0;
    std::uint64_t texture_stamp = 0;           // the frame the texture holds
    int texture_width = 0, texture_height = 0; // may be padded to powers of two
    bool repainting = false;
    bool frame_posted = false; // the pending display call is for a new frame
    // The frames whose whole image the back buffer and the window hold (0: not known). A frame drawn
    // over the one both hold needs only its changed rectangle drawn and copied to the window.
    std::uint64_t back_holds = 0;
    std::uint64_t front_holds = 0;
};
WindowState window_state;

// The window's own failures (GLEW, a texture the driver refuses), told in a box the core keeps and
// nobody waits on, or on standard error where no box can be shown.
void alert_in_box(const char* text) { port_event({.kind = EventKind::alert, .text = text}); }

int next_power_of_two(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The texture holds the frame this one was drawn over: only the changed rectangle goes up.
bool upload_changes(WindowState& w) {
    const FrameView& frame = w.frame;
    if (!w.texture || frame.based_on == 0 || frame.based_on != w.texture_stamp ||
        frame.width > w.texture_width || frame.height > w.texture_height)
        return false;
    if (frame.dirty_width > 0 && frame.dirty_height > 0) {
        glBindTexture(GL_TEXTURE_2D, w.texture);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, frame.width);
        glTexSubImage2D(GL_TEXTURE_2D, 0, frame.dirty_x, frame.dirty_y, frame.dirty_width, frame.dirty_height,
                        GL_BGRA, GL_UNSIGNED_BYTE,
                        frame.pixels + (std::size_t(frame.dirty_y) * std::size_t(frame.width) +
                                        std::size_t(frame.dirty_x)));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    return true;
}

void upload_texture(WindowState& w) {
    if (upload_changes(w)) return;
    const FrameView& frame = w.frame;
    if (w.texture) glDeleteTextures(1, &w.texture);
    glGenTextures(1, &w.texture);
    glBindTexture(GL_TEXTURE_2D, w.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    while (glGetError() != GL_NO_ERROR) {
    }
    w.texture_width = frame.width;
    w.texture_height = frame.height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width, frame.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 frame.pixels);
    if (glGetError() == GL_NO_ERROR) return;
    // A driver that refuses the frame's size gets it padded to powers of two.
    w.texture_width = next_power_of_two(frame.width);
    w.texture_height = next_power_of_two(frame.height);
    std::vector<std::uint32_t> padded(std::size_t(w.texture_width) * std::size_t(w.texture_height), 0);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(&padded[std::size_t(y) * std::size_t(w.texture_width)],
                    frame.pixels + std::size_t(y) * std::size_t(frame.width), std::size_t(frame.width) * 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w.texture_width, w.texture_height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 padded.data());
    if (glGetError() == GL_NO_ERROR) return;
    if (gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w.texture_width, w.texture_height, GL_BGRA,
                          GL_UNSIGNED_BYTE, padded.data()) != 0)
        alert_in_box("gluBuild2DMipmaps failed");
}

bool window_manager_runs(Display* display);

// A running window manager holds the window in full screen; the state alone may be one that a
// manager which went away left behind.
bool manager_holds_full_screen() { return held_full_screen() && window_manager_runs(glXGetCurrentDisplay()); }

bool covers_screen(const WindowState& w) {
    return w.client_width == glutGet(GLUT_SCREEN_WIDTH) && w.client_height == glutGet(GLUT_SCREEN_HEIGHT);
}

} // namespace

// The window's size and full-screen state brought toward what the frame and the present mode ask.
static void step_window_size(WindowState& w, const PresentMode& mode, bool mode_request) {
    const FrameView& frame = w.frame;
    // FreeGLUT carries out a size or full-screen request on its next pass, and a request made here,
    // inside its display call, would wait for the next event (a key, where nothing blinks): the
    // window loop is asked for that pass at once (redraw_wanted).
    if (w.full_screen_mode == 0 && !mode_request &&
        (frame.width != w.client_width || frame.height != w.client_height) && !w.reshape_pending) {
        // A window manager started after the window left full screen without one may have put it
        // back in full screen from its state: ask it to let go first.
        if (held_full_screen()) set_full_screen(false);
        glutReshapeWindow(frame.width, frame.height);
        w.redraw_wanted = true;
        w.reshape_pending = true;
    }
    if (!w.reshape_pending && mode_request) {
        if (mode.full_screen == 0) {
            set_full_screen(false);
            // A window already at the frame's size gets no reshape back (a manager that went away
            // left it so): waiting for one would hold every later step.
            if (frame.width != w.client_width || frame.height != w.client_height) {
                glutReshapeWindow(frame.width, frame.height);
                w.reshape_pending = true;
            }
        } else if (w.full_screen_mode == 0) {
            set_full_screen(true);
        }
        w.redraw_wanted = true;
        w.full_screen_mode = mode.full_screen;
    } else if (w.full_screen_mode != 0 && !w.reshape_pending && !covers_screen(w) &&
               !manager_holds_full_screen()) {
        // The request went unanswered (a window manager that was still starting drops it), or the
        // steps that asked for it came faster than the draws and a manager that went away left its
        // state behind: ask again with each frame until the window has the screen.
        set_full_screen(true);
    }
}

// Draws the frame's texture into the back buffer at the fit rectangle (origin top left); with a
// scissor rectangle (GL's rows, from the bottom), only that part, over what the buffer holds.
static void draw_frame_texture(WindowState& w, const FitRect& fit, bool linear, const int* scissor) {
    const FrameView& frame = w.frame;
    glViewport(0, 0, w.client_width, w.client_height);
    if (scissor) {
        // The frame covers the whole window here, so the changed rectangle needs no clearing.
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    } else {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w.client_width, w.client_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (frame.stamp != w.texture_stamp || !w.texture) {
        upload_texture(w);
        w.texture_stamp = frame.stamp;
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, w.texture);
    GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    float u0 = 0.01f / float(w.texture_width), v0 = 0.01f / float(w.texture_height);
    float u1 = (float(frame.width) - 0.01f) / float(w.texture_width);
    float v1 = (float(frame.height) - 0.01f) / float(w.texture_height);
    float x0 = float(fit.x), y0 = float(fit.y), x1 = float(fit.x + fit.width), y1 = float(fit.y + fit.height);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
}

namespace {

// The repaint itself (repaint_window keeps it from running inside itself).
void repaint(WindowState& w) {
    if (!w.frame.pixels) return;
    PresentMode mode = w.mode;
    bool mode_request = mode.full_screen != w.full_screen_mode;
    // Redraw only for a new frame, a reshape or full-screen change, and an expose (a display call
    // that no frame asked for); a frame signal that finds its frame already drawn draws nothing.
    bool from_frame = w.frame_posted;
    w.frame_posted = false;
    std::uint64_t latest = w.frame.stamp;
    if (latest == w.stamp_drawn && !mode_request && !w.must_redraw && from_frame) return;
    const FrameView& frame = w.frame;
    step_window_size(w, mode, mode_request);

    // Destination rectangle, origin top left.
    FitRect fit = port_fit(frame.width, frame.height, w.client_width, w.client_height, w.full_screen_mode);
    bool scaled =
        w.full_screen_mode != 0 && (frame.width != w.client_width || frame.height != w.client_height);
    bool linear = mode.smooth && w.full_screen_mode != 0 && scaled;
    // A new frame over the one the window holds, in a window of exactly its size (no resize or
    // full-screen change under way): draw and show only its changes. A rectangle copied to a
    // window of another size would fall outside the buffer being copied.
    bool changes_only = from_frame && !w.must_redraw && !w.reshape_pending && w.full_screen_mode == 0 &&
                        frame.width == w.client_width && frame.height == w.client_height &&
                        frame.based_on != 0 && frame.based_on == w.front_holds && can_copy_to_window();
    bool draw_changes_only = changes_only && frame.based_on == w.back_holds;
    int cx = frame.dirty_x, cw = frame.dirty_width, ch = frame.dirty_height;
    int cy = w.client_height - (frame.dirty_y + ch); // GL's rows count from the bottom

    if (changes_only && can_put_to_window()) {
        // A frame's changed rectangle, shown 1:1 in the window, goes to it as pixels, past GL: a
        // software rasterizer's threads would otherwise wake for every blink of the cursor. The
        // back buffer keeps what it held, so the next GL draw draws whole.
        if (cw > 0 && ch > 0)
            put_to_window(frame.pixels, frame.width, frame.dirty_x, frame.dirty_y, frame.dirty_width,
                          frame.dirty_height);
    } else {
        const int scissor[4] = {cx, cy, cw, ch};
        draw_frame_texture(w, fit, linear, draw_changes_only ? scissor : nullptr);
        w.back_holds = latest;
        if (changes_only) {
            if (cw > 0 && ch > 0) copy_to_window(cx, cy, cw, ch);
        } else {
            glutSwapBuffers();
            w.back_holds = 0; // a swap may leave the back buffer undefined
        }
        note_gl_drawn();
    }
    w.front_holds = latest;
    w.stamp_drawn = latest;
    w.must_redraw = false;
}

} // namespace

void repaint_window() {
    if (window_state.repainting) return;
    window_state.repainting = true;
    repaint(window_state);
    window_state.repainting = false;
}

void show_view(const View& view) {
    window_state.mode = view.mode;
    if (!view.fresh) return;
    window_state.frame = view.frame;
    window_state.frame_posted = true;
    glutPostRedisplay();
}

bool redraw_wanted() { return std::exchange(window_state.redraw_wanted, false); }

void reshape_window(int width, int height) {
    window_state.front_holds = 0;
    window_state.client_width = width;
    window_state.client_height = height;
    window_state.reshape_pending = false;
    window_state.must_redraw = true;
}

std::uint32_t character_key_code(unsigned char c, int glut_modifiers) {
    if (glut_modifiers & GLUT_ACTIVE_CTRL) {
        if (c == 10)
            c = 13;
        else if (c >= 1 && c <= 26)
            c = (unsigned char)(c + ((glut_modifiers & GLUT_ACTIVE_SHIFT) ? 64 : 96));
    }
    return c == 127 ? key_delete : c;
}

std::uint32_t special_key_code(int key) {
    if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12) return function_key(key - GLUT_KEY_F1 + 1);
    switch (key) {
    case GLUT_KEY_LEFT: return key_left_arrow;
    case GLUT_KEY_UP: return key_up_arrow;
    case GLUT_KEY_RIGHT: return key_right_arrow;
    case GLUT_KEY_DOWN: return key_down_arrow;
    case GLUT_KEY_PAGE_UP: return key_page_up;
    case GLUT_KEY_PAGE_DOWN: return key_page_down;
    case GLUT_KEY_HOME: return key_home;
    case GLUT_KEY_END: return key_end;
    case GLUT_KEY_INSERT: return key_insert;
    case GLUT_KEY_SHIFT_L: return key_left_shift;
    case GLUT_KEY_SHIFT_R: return key_right_shift;
    case GLUT_KEY_CTRL_L: return key_left_ctrl;
    case GLUT_KEY_CTRL_R: return key_right_ctrl;
    case GLUT_KEY_ALT_L: return key_left_alt;
    case GLUT_KEY_ALT_R: return key_right_alt;
    default: return 0;
    }
}

static void window_key_down(std::uint32_t code) {
    if (port_event({.kind = EventKind::key_down, .code = code}))
        window_state.redraw_wanted = true; // the next draw carries the change out
}

static void on_key(unsigned char c, int, int) { window_key_down(character_key_code(c, glutGetModifiers())); }
static void on_key_up(unsigned char c, int, int) {
    port_event({.kind = EventKind::key_up, .code = character_key_code(c, glutGetModifiers())});
}
static void on_special(int key, int, int) {
    if (std::uint32_t code = special_key_code(key)) window_key_down(code);
}
static void on_special_up(int key, int, int) {
    if (std::uint32_t code = special_key_code(key)) port_event({.kind = EventKind::key_up, .code = code});
}

bool init_glut(int& argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    return glutGet(GLUT_DISPLAY_MODE_POSSIBLE) != 0;
}

void create_window() {
    glutCreateWindow("Untitled");
    GLenum glew = glewInit();
    if (glew != GLEW_OK) alert_in_box(reinterpret_cast<const char*>(glewGetErrorString(glew)));
    glutDisplayFunc(repaint_window);
    glutReshapeFunc(reshape_window);
    glutKeyboardFunc(on_key);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special);
    glutSpecialUpFunc(on_special_up);
}

// ---- showing a frame past GL, and full screen, on the window

namespace {

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// The window a window manager names as its own on the root window, if that window still exists.
// Looked for among the root's children, so a manager that was killed (its window gone, the root's
// property left behind) raises no X error.
bool window_manager_runs(Display* display) {
    Window root = DefaultRootWindow(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, root, atom(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    if (!named) return false;
    Window parent = 0, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(display, root, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n && !found; ++i) found = children[i] == named;
    if (children) XFree(children);
    return found;
}

} // namespace

bool held_full_screen() {
    Display* display = glXGetCurrentDisplay();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool held = false;
    if (XGetWindowProperty(display, glXGetCurrentDrawable(), atom(display, "_NET_WM_STATE"), 0, 32, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
        Atom full = atom(display, "_NET_WM_STATE_FULLSCREEN");
        for (unsigned long i = 0; i < count && !held; ++i) held = reinterpret_cast<Atom*>(data)[i] == full;
    }
    if (data) XFree(data);
    return held;
}

// FreeGLUT decides once, at start-up, whether to ask a window manager, and keeps its own idea of the
// state, so a manager killed or restarted meanwhile left the window stuck. Here each step looks
// again: a running manager is asked (EWMH's _NET_WM_STATE); with none the window takes the screen
// itself and keeps its state property true for a manager that starts later.
void set_full_screen(bool on) {
    Display* display = glXGetCurrentDisplay();
    Window window = glXGetCurrentDrawable();
    Atom state = atom(display, "_NET_WM_STATE"), full = atom(display, "_NET_WM_STATE_FULLSCREEN");
    if (window_manager_runs(display)) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? 1 : 0; // add, remove
        e.xclient.data.l[1] = long(full);
        e.xclient.data.l[3] = 1; // a normal application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else if (on) {
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&full), 1);
        Screen* screen = DefaultScreenOfDisplay(display);
        XMoveResizeWindow(display, window, 0, 0, unsigned(WidthOfScreen(screen)),
                          unsigned(HeightOfScreen(screen)));
        XRaiseWindow(display, window);
    } else {
        XDeleteProperty(display, window, state);
    }
    XFlush(display);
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

namespace {
// The window's visual and a GC for it, looked up once. Window thread only.
struct PutTarget {
    bool looked = false;
    bool usable = false;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // GL drew into the window since the last put: a put waits for it to reach the window first.
    bool gl_drawn = true;
};
PutTarget put_target;
} // namespace

bool can_put_to_window() {
    PutTarget& t = put_target;
    if (t.looked) return t.usable;
    t.looked = true;
    Display* display = glXGetCurrentDisplay();
    if (!display) return false;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, glXGetCurrentDrawable(), &a) || !a.visual) return false;
    t.visual = a.visual;
    t.depth = a.depth;
    // The frame's pixels go as they are: 32 bits each in the server's format for the depth, the
    // channels where the visual's masks put them. Xlib swaps the bytes for a server of the other order.
    int formats = 0;
    bool whole_words = false;
    if (XPixmapFormatValues* f = XListPixmapFormats(display, &formats)) {
        for (int i = 0; i < formats; ++i)
            if (f[i].depth == a.depth) whole_words = f[i].bits_per_pixel == 32;
        XFree(f);
    }
    t.usable = whole_words && (a.depth == 24 || a.depth == 32) && a.visual->red_mask == 0xFF0000 &&
               a.visual->green_mask == 0xFF00 && a.visual->blue_mask == 0xFF;
    if (t.usable) t.gc = XCreateGC(display, glXGetCurrentDrawable(), 0, nullptr);
    t.usable = t.usable && t.gc;
    return t.usable;
}

void put_to_window(const std::uint32_t* pixels, int stride, int x, int y, int width, int height) {
    PutTarget& t = put_target;
    Display* display = glXGetCurrentDisplay();
    const std::uint32_t* first = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x);
    XImage* image = XCreateImage(display, t.visual, unsigned(t.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(first)), unsigned(width),
                                 unsigned(height), 32, stride * 4);
    if (!image) return;
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst; // as in memory
    // A GL frame still on its way would land over this put: it reaches the window first.
    if (t.gl_drawn) glFinish();
    t.gl_drawn = false;
    XPutImage(display, glXGetCurrentDrawable(), t.gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
    image->data = nullptr; // the frame's own pixels
    XDestroyImage(image);
}

void note_gl_drawn() { put_target.gl_drawn = true; }
