#include "platform/x11/x11.h"

#include "core/seam/facts.h"
#include "core/seam/port.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <utility>
#include <vector>

namespace {

constexpr int margin = 16;
constexpr int line_height = 16;
constexpr int button_width = 80;
constexpr int button_height = 24;
constexpr int button_gap = 16;
constexpr std::uint32_t face_colour = 0xC0C0C0;
constexpr std::uint32_t ink_colour = 0x000000;

struct Layout {
    int width, height;
    int buttons_y;
    int first_button_x;
    int button_count;
};

Layout lay_out(const MessageBox& box) {
    std::size_t longest = 0;
    for (const std::string& line : box.lines) longest = std::max(longest, line.size());
    Layout l{};
    l.button_count = box.button_count;
    int buttons_width = l.button_count * button_width + (l.button_count - 1) * button_gap;
    l.width = std::max(int(longest) * 8, buttons_width) + 2 * margin;
    l.width = std::max(l.width, 240);
    l.buttons_y = margin + int(box.lines.size()) * line_height + margin;
    l.height = l.buttons_y + button_height + margin;
    l.first_button_x = (l.width - buttons_width) / 2;
    return l;
}

void draw_text(std::vector<std::uint32_t>& px, int width, int x, int y, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = glyph_pixels(std::uint8_t(text[i]));
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row * 8 + col])
                    px[std::size_t((y + row) * width + x + int(i) * 8 + col)] = ink_colour;
    }
}

void draw_box(std::vector<std::uint32_t>& px, int width, int x, int y, int w, int h) {
    for (int i = 0; i < w; ++i) {
        px[std::size_t(y * width + x + i)] = ink_colour;
        px[std::size_t((y + h - 1) * width + x + i)] = ink_colour;
    }
    for (int j = 0; j < h; ++j) {
        px[std::size_t((y + j) * width + x)] = ink_colour;
        px[std::size_t((y + j) * width + x + w - 1)] = ink_colour;
    }
}

// The marked button (the one Enter answers) shows a dotted line inside its frame, as the focus.
void draw_mark(std::vector<std::uint32_t>& px, int width, int x, int y, int w, int h) {
    for (int i = 0; i < w; i += 2) {
        px[std::size_t(y * width + x + i)] = ink_colour;
        px[std::size_t((y + h - 1) * width + x + i)] = ink_colour;
    }
    for (int j = 0; j < h; j += 2) {
        px[std::size_t((y + j) * width + x)] = ink_colour;
        px[std::size_t((y + j) * width + x + w - 1)] = ink_colour;
    }
}

std::vector<std::uint32_t> paint(const MessageBox& box, const Layout& l) {
    std::vector<std::uint32_t> px(std::size_t(l.width * l.height), face_colour);
    for (std::size_t i = 0; i < box.lines.size(); ++i)
        draw_text(px, l.width, margin, margin + int(i) * line_height, box.lines[i]);
    for (int b = 0; b < l.button_count; ++b) {
        int x = l.first_button_x + b * (button_width + button_gap);
        draw_box(px, l.width, x, l.buttons_y, button_width, button_height);
        if (b == box.marked)
            draw_mark(px, l.width, x + 3, l.buttons_y + 3, button_width - 6, button_height - 6);
        std::string label = box.labels[b];
        draw_text(px, l.width, x + (button_width - int(label.size()) * 8) / 2, l.buttons_y + 4, label);
    }
    return px;
}

// The box's keys as the port's codes: the model decides what each does.
std::uint32_t box_key_code(unsigned long keysym, bool ctrl) {
    switch (keysym) {
    case XK_Break: return key_break;
    case XK_Pause: return ctrl ? key_break : 0; // Ctrl+Break declines the box, as in the game's window
    case XK_Return:
    case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 9;
    case XK_Left: return key_left_arrow;
    case XK_Right: return key_right_arrow;
    default: return keysym >= 0x20 && keysym < 0x7F ? std::uint32_t(keysym) : 0;
    }
}

// A colour's bits moved into each of the mask's fields, scaled to the field's width.
unsigned long scaled_into(std::uint32_t value8, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    unsigned long v = bits >= 8 ? (unsigned long)value8 << (bits - 8) : value8 >> (8 - bits);
    return (v << shift) & mask;
}

} // namespace

unsigned long server_pixel(const PixelMasks& masks, std::uint32_t rgb) {
    return scaled_into((rgb >> 16) & 0xFF, masks.red) | scaled_into((rgb >> 8) & 0xFF, masks.green) |
           scaled_into(rgb & 0xFF, masks.blue);
}

namespace {

// The image of the box as it is now, in the server's own pixel values whatever the visual's depth.
void paint_image(XImage* image, const MessageBox& box, const Layout& l, const PixelMasks& masks) {
    std::vector<std::uint32_t> pixels = paint(box, l);
    for (int py = 0; py < l.height; ++py)
        for (int px = 0; px < l.width; ++px)
            XPutPixel(image, px, py, server_pixel(masks, pixels[std::size_t(py * l.width + px)]));
}

// The box's own window, centred, titled, kept above and at its one size; asks for the manager's
// close rather than being destroyed.
Window open_box_window(Display* display, const MessageBox& box, const Layout& l, Atom delete_window) {
    int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    int x = (DisplayWidth(display, screen) - l.width) / 2,
        y = (DisplayHeight(display, screen) - l.height) / 2;
    Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), std::max(0, x), std::max(0, y), unsigned(l.width),
        unsigned(l.height), 0, 0,
        server_pixel(PixelMasks{visual->red_mask, visual->green_mask, visual->blue_mask}, face_colour));
    const std::string& title = box.title;
    XStoreName(display, window, title.c_str());
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&above), 1);
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    hints.min_width = hints.max_width = l.width;
    hints.min_height = hints.max_height = l.height;
    XSetWMNormalHints(display, window, &hints);
    XSetWMProtocols(display, window, &delete_window, 1);
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
    XMapRaised(display, window);
    return window;
}

// The button a click at (x, y) lands on; -1 for none.
int button_at(const Layout& l, int x, int y) {
    for (int b = 0; b < l.button_count; ++b) {
        int bx = l.first_button_x + b * (button_width + button_gap);
        if (x >= bx && x < bx + button_width && y >= l.buttons_y && y < l.buttons_y + button_height) return b;
    }
    return -1;
}

// A box the core keeps, as the window shows it: its own window on a connection of its own, so that
// none of the game window's hooks sees its events. Window thread only.
struct ShownBox {
    Display* display = nullptr;
    Window window = 0;
    Atom delete_window = 0;
    MessageBox box; // as last drawn
    Layout layout{};
    XImage* image = nullptr; // its pixels in the server's own format, repainted when the mark moves
    std::vector<char> bytes;
    PixelMasks masks{};
    GC gc = nullptr;
};
// Every box open, each in its window, as the view lists them: the one on top, last, takes the keys;
// those it covers stay shown beneath it (a report under a critical error's box) and take none.
ShownBox shown[max_shown_boxes];
int shown_count = 0;

void put_box_image(const ShownBox& b) {
    XPutImage(b.display, b.window, b.gc, b.image, 0, 0, 0, 0, unsigned(b.layout.width),
              unsigned(b.layout.height));
}

void close_shown_box(ShownBox& b) {
    if (!b.display) return;
    if (b.image) {
        b.image->data = nullptr; // the bytes belong to the vector
        XDestroyImage(b.image);
    }
    if (b.gc) XFreeGC(b.display, b.gc);
    XDestroyWindow(b.display, b.window);
    // A modifier pressed or let go while the box had the focus never reached the game's window.
    port_event({.kind = EventKind::focus_gained, .keyboard = keyboard_state_on(b.display)});
    XCloseDisplay(b.display);
    b = ShownBox();
}

// False when no box can be shown: no connection, or no image Xlib can make (no memory, a depth it
// cannot hold).
bool open_shown_box(ShownBox& b, const MessageBox& box) {
    b.display = XOpenDisplay(x11_display_name());
    if (!b.display) return false;
    b.box = box;
    b.layout = lay_out(box);
    b.delete_window = XInternAtom(b.display, "WM_DELETE_WINDOW", False);
    b.window = open_box_window(b.display, box, b.layout, b.delete_window);
    int screen = DefaultScreen(b.display);
    Visual* visual = DefaultVisual(b.display, screen);
    b.masks = PixelMasks{visual->red_mask, visual->green_mask, visual->blue_mask};
    b.image = XCreateImage(b.display, visual, unsigned(DefaultDepth(b.display, screen)), ZPixmap, 0, nullptr,
                           unsigned(b.layout.width), unsigned(b.layout.height), 32, 0);
    if (!b.image) {
        close_shown_box(b);
        return false;
    }
    b.bytes.resize(std::size_t(b.image->bytes_per_line) * std::size_t(b.layout.height));
    b.image->data = b.bytes.data();
    paint_image(b.image, box, b.layout, b.masks);
    b.gc = XCreateGC(b.display, b.window, 0, nullptr);
    return true;
}

// A box's events: its paint and its focus as it maps; the one on top also hands its keys, clicks
// and the manager's close to the core, which answers the box or moves its mark and wakes the loop.
void take_events_of(ShownBox& b, bool on_top) {
    while (b.display && XPending(b.display) != 0) {
        XEvent event;
        XNextEvent(b.display, &event);
        if (event.type == Expose || event.type == MapNotify) {
            put_box_image(b);
            if (event.type == MapNotify) XSetInputFocus(b.display, b.window, RevertToParent, CurrentTime);
        } else if (!on_top) {
            continue; // a covered box is shown, not answered
        } else if (event.type == KeyPress) {
            std::uint32_t code =
                box_key_code(XLookupKeysym(&event.xkey, 0), (event.xkey.state & ControlMask) != 0);
            if (code != 0) port_event({.kind = EventKind::box_key, .code = code});
        } else if (event.type == ButtonPress && event.xbutton.button == Button1) {
            int button = button_at(b.layout, event.xbutton.x, event.xbutton.y);
            if (button >= 0) port_event({.kind = EventKind::box_button, .code = std::uint32_t(button)});
        } else if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == b.delete_window) {
            port_event({.kind = EventKind::box_key, .code = 27}); // as Esc: it answers only an OK box
        }
    }
}

} // namespace

void x11_show_boxes(const std::vector<MessageBox>& boxes) {
    // Those no longer open close first, the rest keep their windows and their order.
    int kept = 0;
    for (int i = 0; i < shown_count; ++i) {
        bool open = std::any_of(boxes.begin(), boxes.end(),
                                [&](const MessageBox& box) { return box.number == shown[i].box.number; });
        if (!open) {
            close_shown_box(shown[i]);
        } else if (kept++ != i) {
            shown[kept - 1] = std::move(shown[i]); // the image's bytes move with it
            shown[i] = ShownBox();
        }
    }
    shown_count = kept;
    std::size_t first = boxes.size() > std::size_t(max_shown_boxes) ? boxes.size() - max_shown_boxes : 0;
    for (std::size_t i = first; i < boxes.size(); ++i) {
        const MessageBox& box = boxes[i];
        bool on_top = i + 1 == boxes.size();
        ShownBox* b = std::find_if(shown, shown + shown_count,
                                   [&](const ShownBox& s) { return s.box.number == box.number; });
        if (b != shown + shown_count) {
            if (box.marked != b->box.marked) {
                b->box = box;
                paint_image(b->image, box, b->layout, b->masks);
                put_box_image(*b);
            }
        } else if (shown_count < max_shown_boxes && open_shown_box(shown[shown_count], box)) {
            ++shown_count;
        } else if (on_top) {
            return (void)port_event({.kind = EventKind::box_failed});
        }
    }
    x11_take_box_events(); // and what the boxes asked of the server goes out
}

int x11_box_connections(pollfd* fds) {
    for (int i = 0; i < shown_count; ++i) fds[i] = {ConnectionNumber(shown[i].display), POLLIN, 0};
    return shown_count;
}

void x11_take_box_events() {
    for (int i = 0; i < shown_count; ++i) take_events_of(shown[i], i + 1 == shown_count);
}
