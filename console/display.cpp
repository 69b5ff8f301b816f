/*
 * Renders the text screen into pixel buffers and draws the newest of them in a GLUT window.
 * render_frame takes a slot, redraws the changed cells over a copy of the last frame and marks the
 * slot ready; repaint_window claims the ready slot with the highest stamp, uploads it as a texture
 * and draws it over a rectangle. window_state carries size and mode between the callbacks:
 * cycle_full_screen only requests a mode, and a later repaint with no reshape pending carries it
 * out. create_window has to come before the other window functions, as it makes the GL context,
 * registers the callbacks and starts the repeating timer.
 */
#include "console/display.h"

#include "console/font.h"
#include "host/host.h"
#include "host/message_box.h"
#include "io/keyboard.h"

#include <GL/glew.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <algorithm>
#include <chrono>
#include <cstring>

FrameSlot frame_slots[frame_slot_count];
std::atomic<std::uint64_t> latest_stamp{0};
std::uint32_t frame_counter = 0;
WindowState window_state;

namespace {

// What the last frame was drawn from, so that the next one redraws only the differences.
// cursor_cell is -1 when the cursor lay outside the screen.
struct RendererMemory {
    std::vector<std::uint16_t> cells; // as last rendered
    bool blink_phase = false;
    int cursor_cell = -1;
    bool has_previous = false;
};
RendererMemory renderer;
// Starts at 1 because take_slot_for_show uses 0 as its floor while nothing is shown, and a frame
// must be above the floor to be picked.
std::uint64_t next_stamp = 1;

// Changes the state only if the slot is still in from. That parameter is a copy, so after a
// failure the caller does not learn the actual state.
bool try_take(int index, SlotState from, SlotState to) {
    return frame_slots[index].state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

// Paints one cell of 8 by 16 pixels. The low byte is the character and the high byte the
// attribute: 0x9F41 is character 0x41 in colour 15 on background 1, with the blink bit set.
void draw_cell(std::uint32_t* pixels, int frame_width, int x, int y, std::uint16_t cell, bool blink_phase,
               bool cursor_here) {
    std::uint8_t code = std::uint8_t(cell & 0xFF);
    std::uint8_t attribute = std::uint8_t(cell >> 8);
    int fg = attribute & 15;
    int bg = (attribute >> 4) & 7;
    if ((attribute & 0x80) && blink_phase) fg = bg;
    const std::uint8_t* glyph = glyph_pixels(code);
    std::uint32_t fore = text_palette[fg], back = text_palette[bg];
    // In a frame 640 pixels wide, the cell at x 2, y 1 starts at pixel 1 * 16 * 640 + 2 * 8 =
    // 10256.
    std::uint32_t* origin = pixels + std::size_t(y) * 16 * std::size_t(frame_width) + std::size_t(x) * 8;
    for (int row = 0; row < 16; ++row) {
        std::uint32_t* line = origin + std::size_t(row) * std::size_t(frame_width);
        for (int col = 0; col < 8; ++col) line[col] = glyph[row * 8 + col] ? fore : back;
    }
    if (cursor_here) {
        std::uint32_t* line = origin + std::size_t(14) * std::size_t(frame_width);
        for (int col = 0; col < 8; ++col) line[col] = text_palette[attribute & 15];
    }
}

} // namespace

// Prefers a free slot; without one it takes the ready frame with the lowest stamp, which is then
// dropped unseen. Returns -1 when the scan finds neither.
int take_slot_for_render(std::uint64_t stamp) {
    for (;;) {
        int chosen = -1;
        std::uint64_t lowest = UINT64_MAX;
        for (int i = 0; i < frame_slot_count; ++i) {
            if (frame_slots[i].state.load() == SlotState::ready && frame_slots[i].stamp.load() < lowest) {
                lowest = frame_slots[i].stamp.load();
                chosen = i;
            }
        }
        for (int i = 0; i < frame_slot_count; ++i)
            if (frame_slots[i].state.load() == SlotState::free) chosen = i;
        if (chosen < 0) return -1;
        SlotState from = frame_slots[chosen].state.load();
        // The state may have changed since the scan. A slot that has become shown must not be
        // overwritten, so the choice starts over.
        if (from != SlotState::free && from != SlotState::ready) continue;
        if (try_take(chosen, from, SlotState::writing)) {
            // Stored while the slot is in the writing state, which the showing side skips, so the
            // new stamp cannot pass for a finished frame.
            frame_slots[chosen].stamp.store(stamp);
            return chosen;
        }
    }
}

// Moves the newest ready frame to shown and frees the older slots. The floor is read once at the
// start, so only one thread may show frames.
int take_slot_for_show() {
    int shown = -1;
    for (int i = 0; i < frame_slot_count; ++i)
        if (frame_slots[i].state.load() == SlotState::shown) shown = i;
    std::uint64_t floor = shown >= 0 ? frame_slots[shown].stamp.load() : 0;
    for (;;) {
        int newest = -1;
        std::uint64_t highest = floor;
        for (int i = 0; i < frame_slot_count; ++i) {
            if (frame_slots[i].state.load() == SlotState::ready && frame_slots[i].stamp.load() > highest) {
                highest = frame_slots[i].stamp.load();
                newest = i;
            }
        }
        if (newest < 0) return -1;
        if (!try_take(newest, SlotState::ready, SlotState::shown)) continue; // the producer took it back
        for (int i = 0; i < frame_slot_count; ++i) {
            // A frame finished during this call has a higher stamp and stays ready for the next
            // call.
            if (i == newest || frame_slots[i].stamp.load() >= highest) continue;
            // Each exchange works only from the state it names, so a slot being written is left
            // alone. With 4 shown, 5 ready and 6 just taken, both 4 and 5 become free.
            try_take(i, SlotState::ready, SlotState::free);
            try_take(i, SlotState::shown, SlotState::free);
        }
        return newest;
    }
}

int render_frame(const TextScreen& screen) {
    int index = take_slot_for_render(next_stamp);
    if (index < 0) {
        show_alert("Software frame buffer: Failed to find available frame");
        return -1;
    }
    // Advances for each slot taken, even if the frame turns out unchanged, so stamps can skip
    // numbers but do not repeat until reset_renderer.
    ++next_stamp;
    FrameSlot& slot = frame_slots[index];

    const int columns = screen.columns, rows = screen.rows;
    const int width = columns * 8, height = rows * 16;
    // The drawing loop indexes up to columns * rows - 1, so the screen must hold at least that
    // many cells.
    const std::size_t count = screen.cells.size();
    std::vector<std::uint16_t> now(count);
    for (std::size_t i = 0; i < count; ++i) now[i] = screen.cells[i].get();

    bool full = renderer.cells.size() != count || !renderer.has_previous;
    // The phase flips whenever the counter has advanced by 8: false for 0 to 7, true for 8 to 15.
    bool phase = (frame_counter & 8) != 0;
    int cx = screen.cursor_column - 1, cy = screen.cursor_row - 1;
    // Row and column count from 1: with 80 columns, row 2 and column 5 give cell 84.
    int cursor = (cx >= 0 && cx < columns && cy >= 0 && cy < rows) ? cy * columns + cx : -1;
    bool visible = screen.cursor_visible != 0;

    if (!full && phase == renderer.blink_phase && cursor == renderer.cursor_cell &&
        std::memcmp(now.data(), renderer.cells.data(), count * 2) == 0) {
        latest_stamp.store(slot.stamp.load());
        slot.state.store(SlotState::free, std::memory_order_release);
        return -1;
    }

    slot.pixels.resize(std::size_t(width) * std::size_t(height));
    slot.width = width;
    slot.height = height;
    if (!full) {
        int previous = -1;
        std::uint64_t highest = 0;
        for (int i = 0; i < frame_slot_count; ++i) {
            SlotState st = frame_slots[i].state.load(std::memory_order_acquire);
            // The copied pixels must be the ones renderer.cells describes, which are in the newest
            // finished frame. An equal pixel count keeps the copy within both buffers.
            if (i != index && (st == SlotState::ready || st == SlotState::shown) &&
                frame_slots[i].stamp.load() >= highest &&
                frame_slots[i].pixels.size() == slot.pixels.size()) {
                highest = frame_slots[i].stamp.load();
                previous = i;
            }
        }
        if (previous < 0) {
            show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
            full = true;
        } else {
            std::memcpy(slot.pixels.data(), frame_slots[previous].pixels.data(), slot.pixels.size() * 4);
        }
    }
    // Also brings the memory to the new cell count, which the loop relies on when it stores into
    // it.
    if (full) renderer.cells.assign(count, 0);

    bool phase_changed = phase != renderer.blink_phase;
    bool cursor_moved = cursor != renderer.cursor_cell;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            int i = y * columns + x;
            std::uint16_t cell = now[std::size_t(i)];
            // An unchanged cell is still redrawn if the phase flipped and it blinks or holds the
            // cursor, or if the cursor has just left it and its line must be erased.
            if (!full && cell == renderer.cells[std::size_t(i)] && (!(cell & 0x8000) || !phase_changed) &&
                (i != cursor || !phase_changed) && (i != renderer.cursor_cell || !cursor_moved))
                continue;
            renderer.cells[std::size_t(i)] = cell;
            draw_cell(slot.pixels.data(), width, x, y, cell, phase, visible && phase && i == cursor);
        }
    }
    renderer.blink_phase = phase;
    renderer.cursor_cell = cursor;
    renderer.has_previous = true;
    std::uint64_t stamp = slot.stamp.load();
    // The release store makes the pixels and size written above visible to a thread that reads
    // this state with acquire.
    slot.state.store(SlotState::ready, std::memory_order_release);
    latest_stamp.store(stamp);
    return index;
}

// Overwrites the slot states without comparing them, so no other thread may be using a slot at the
// time.
void reset_renderer() {
    for (FrameSlot& slot : frame_slots) {
        slot.state.store(SlotState::free);
        slot.stamp.store(0);
        slot.pixels.clear();
    }
    renderer = RendererMemory();
    next_stamp = 1;
    latest_stamp.store(0);
    frame_counter = 0;
}

void show_alert(const char* text) { message_box(text, "Alert", MessageButtons::ok); }

// ---- Window thread ----

namespace {

GLuint texture = 0;
// Names the frame now in the texture. Slots are reused for later frames, so the stamp is kept
// along with the index.
int texture_slot = -1;
std::uint64_t texture_stamp = 0;
int texture_width = 0, texture_height = 0; // may be padded to powers of two
bool repainting = false;
bool timer_posted = false;
std::chrono::steady_clock::time_point last_drawn_at;

// Smallest power of two not below n: 640 gives 1024, 400 gives 512, and 512 stays 512.
int next_power_of_two(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Replaces the texture with the slot's pixels, trying the exact size, then a padded one, then
// GLU's mipmaps. It needs a current GL context.
void upload_texture(const FrameSlot& slot) {
    if (texture) glDeleteTextures(1, &texture);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Drains errors left by earlier calls, which would otherwise be read below as a refusal of
    // this frame's size.
    while (glGetError() != GL_NO_ERROR) {
    }
    texture_width = slot.width;
    texture_height = slot.height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, slot.width, slot.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 slot.pixels.data());
    if (glGetError() == GL_NO_ERROR) return;
    // A driver that refuses the frame's size gets it padded to powers of two.
    texture_width = next_power_of_two(slot.width);
    texture_height = next_power_of_two(slot.height);
    // The frame fills the top left corner. repaint_window derives its texture coordinates from the
    // padded size, which keeps the empty rest out of the picture.
    std::vector<std::uint32_t> padded(std::size_t(texture_width) * std::size_t(texture_height), 0);
    for (int y = 0; y < slot.height; ++y)
        std::memcpy(&padded[std::size_t(y) * std::size_t(texture_width)],
                    &slot.pixels[std::size_t(y) * std::size_t(slot.width)], std::size_t(slot.width) * 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture_width, texture_height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 padded.data());
    if (glGetError() == GL_NO_ERROR) return;
    if (gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, texture_width, texture_height, GL_BGRA, GL_UNSIGNED_BYTE,
                          padded.data()) != 0)
        show_alert("gluBuild2DMipmaps failed");
}

} // namespace

void repaint_window() {
    // A nested call returns at once. Each way out below has to clear the flag, or the window would
    // stop repainting.
    if (repainting) return;
    repainting = true;
    WindowState& w = window_state;
    int taken = take_slot_for_show();
    int shown = -1;
    // taken is -1 when the frame on show is still the newest, so the slot to draw is looked up by
    // its state.
    for (int i = 0; i < frame_slot_count; ++i)
        if (frame_slots[i].state.load(std::memory_order_acquire) == SlotState::shown) shown = i;
    if (shown < 0) {
        repainting = false;
        return;
    }
    // Redraw only for a new frame, a reshape or full-screen change, an expose (a display call
    // that our timer did not ask for), and every two seconds to heal anything missed; redrawing the
    // same frame every 32 ms would only cost processor time.
    bool from_timer = timer_posted;
    timer_posted = false;
    std::uint64_t latest = frame_slots[shown].stamp.load();
    auto now = std::chrono::steady_clock::now();
    bool refresh_due = now - last_drawn_at > std::chrono::seconds(2);
    if (latest == w.stamp_drawn && taken < 0 && w.full_screen_request < 0 && !w.must_redraw && from_timer &&
        !refresh_due) {
        repainting = false;
        return;
    }
    const FrameSlot& slot = frame_slots[shown];
    // In windowed mode the window follows the frame: 80 by 25 cells ask for 640 by 400.
    // reshape_pending holds back further requests until reshape_window reports a size.
    if (w.full_screen_mode == 0 && w.full_screen_request < 0 &&
        (slot.width != w.client_width || slot.height != w.client_height) && !w.reshape_pending) {
        glutReshapeWindow(slot.width, slot.height);
        glutPostRedisplay();
        w.reshape_pending = true;
    }
    if (!w.reshape_pending && w.full_screen_request >= 0) {
        if (w.full_screen_request == 0 && w.full_screen_mode != 0) {
            glutLeaveFullScreen();
            glutReshapeWindow(slot.width, slot.height);
            glutPostRedisplay();
            w.reshape_pending = true;
            w.full_screen_mode = 0;
        } else if (w.full_screen_request > 0 && w.full_screen_mode == 0) {
            glutFullScreen();
            w.full_screen_mode = w.full_screen_request;
        } else {
            // Going between the stretched and aspect-kept modes needs no GLUT call, only another
            // destination rectangle below.
            w.full_screen_mode = w.full_screen_request;
        }
        w.full_screen_request = -1;
    }

    // Destination rectangle, origin top left.
    int dx = 0, dy = 0, dw = w.client_width, dh = w.client_height;
    bool scaled = false;
    if (slot.width != w.client_width || slot.height != w.client_height) {
        // Until the window has the frame's size, the frame is drawn unscaled from the top left
        // corner.
        if (w.full_screen_mode == 0) {
            dw = slot.width;
            dh = slot.height;
        } else if (w.full_screen_mode == 2) {
            // A 640 by 400 frame has ratio 1.6. On a 1920 by 1080 client it becomes 1728 wide with
            // dx 96; on 1280 by 1024 it becomes 800 high with dy 112.
            float frame_ratio = float(slot.width) / float(slot.height);
            float client_ratio = float(w.client_width) / float(w.client_height);
            if (client_ratio > frame_ratio) {
                dw = int(float(w.client_height) * frame_ratio);
                dx = w.client_width / 2 - dw / 2;
            } else if (client_ratio < frame_ratio) {
                dh = int(float(w.client_width) / frame_ratio);
                dy = w.client_height / 2 - dh / 2;
            }
            scaled = true;
        } else {
            scaled = true;
        }
    }
    bool linear = w.smooth_scaling == 1 && w.full_screen_mode != 0 && scaled;

    glViewport(0, 0, w.client_width, w.client_height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downwards in client pixels, like the rows of the
    // frame.
    glOrtho(0, w.client_width, w.client_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (shown != texture_slot || slot.stamp.load() != texture_stamp || !texture) {
        upload_texture(slot);
        texture_slot = shown;
        texture_stamp = slot.stamp.load();
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Set on each redraw, since upload_texture leaves the nearest filter and the scaling choice
    // can change while the texture stays.
    GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The corners are drawn in by a hundredth of a texel to keep sampling inside the frame. For
    // 640 pixels in a texture padded to 1024, u1 is 639.99 / 1024.
    float u0 = 0.01f / float(texture_width), v0 = 0.01f / float(texture_height);
    float u1 = (float(slot.width) - 0.01f) / float(texture_width);
    float v1 = (float(slot.height) - 0.01f) / float(texture_height);
    float x0 = float(dx), y0 = float(dy), x1 = float(dx + dw), y1 = float(dy + dh);
    // Two triangles share the diagonal from top left to bottom right and together cover the
    // rectangle.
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
    // While bit 0 of paused is set, the picture is drawn into the back buffer but not presented.
    if (!(host_state.paused.load() & 1)) glutSwapBuffers();
    w.stamp_drawn = latest;
    w.must_redraw = false;
    last_drawn_at = now;
    repainting = false;
}

std::chrono::steady_clock::time_point next_repaint_due;

// GLUT timers fire once, so each call registers the next. 1000 / 60 is 16 in whole milliseconds; 4
// are slept here and the remaining 12 are the timer's interval.
void repaint_timer(int) {
    timer_posted = true;
    glutPostRedisplay();
    sleep_ms(4);
    const int interval = std::max(1, 1000 / 60 - 4);
    glutTimerFunc(unsigned(interval), repaint_timer, 0);
    next_repaint_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
}

void reshape_window(int width, int height) {
    window_state.client_width = width;
    window_state.client_height = height;
    window_state.reshape_pending = false;
    window_state.must_redraw = true;
}

// Steps through windowed, stretched sharp, stretched smooth, aspect kept sharp, aspect kept
// smooth, and back to windowed. It starts from a pending request if there is one, so a quick
// second press moves on from the first.
void cycle_full_screen() {
    WindowState& w = window_state;
    int m = w.full_screen_request >= 0 ? w.full_screen_request : w.full_screen_mode;
    if (m == 2 && w.smooth_scaling == 1) {
        m = 0;
    } else if (w.smooth_scaling == 0 && m != 0) {
        w.smooth_scaling = 1;
    } else {
        m += 1;
        w.smooth_scaling = 0;
    }
    if (m != w.full_screen_mode) w.full_screen_request = m;
}

// glutGetModifiers is only valid inside an input callback, so the modifiers are read here and
// passed on.
static void on_key(unsigned char c, int, int) { key_down(character_key_code(c, glutGetModifiers())); }
static void on_key_up(unsigned char c, int, int) { key_up(character_key_code(c, glutGetModifiers())); }
static void on_special(int key, int, int) {
    // A code of 0 means the key has no counterpart, and it is ignored.
    if (std::uint32_t code = special_key_code(key)) key_down(code);
}
static void on_special_up(int key, int, int) {
    if (std::uint32_t code = special_key_code(key)) key_up(code);
}
static void on_mouse(int, int, int, int) {}
static void on_motion(int, int) {}
static void on_wheel(int, int, int, int) {}

// The order matters: glutInit precedes the other GLUT calls, and glewInit needs the context that
// glutCreateWindow makes. The first size, 640 by 400, fits 80 by 25 cells.
void create_window(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
        std::fputs("numbers: the display offers no double-buffered RGBA mode with a depth buffer\n", stderr);
        std::exit(exit_no_display_mode);
    }
    glutCreateWindow("Untitled");
    GLenum glew = glewInit();
    if (glew != GLEW_OK) show_alert(reinterpret_cast<const char*>(glewGetErrorString(glew)));
    glutDisplayFunc(repaint_window);
    glutTimerFunc(8, repaint_timer, 0);
    next_repaint_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
    glutReshapeFunc(reshape_window);
    glutKeyboardFunc(on_key);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special);
    glutSpecialUpFunc(on_special_up);
    glutMouseFunc(on_mouse);
    glutMotionFunc(on_motion);
    glutPassiveMotionFunc(on_motion);
    glutMouseWheelFunc(on_wheel);
}
