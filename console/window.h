// The window that shows the frames: FreeGLUT's window, its repaint, size and full-screen rules,
// and its key callbacks. Window thread only.
#pragma once
#include <cstdint>

void create_window(int argc, char** argv);
void repaint_window();
void reshape_window(int width, int height);
void cycle_full_screen();
// The window loop calls these: a new frame is ready to show, or the whole window must be drawn
// and shown again (after a pause held frames back).
void show_new_frame();
void redraw_whole_window();

struct WindowState {
    int client_width = 0;
    int client_height = 0;
    int full_screen_mode = 0; // 0 windowed, 1 stretched, 2 aspect kept
    int full_screen_request = -1;
    int smooth_scaling = 0;
    bool reshape_pending = false;
    bool must_redraw = false;
    bool redraw_wanted = false;      // the window loop posts a display call for it
    bool shown_while_paused = false; // a frame was drawn but not shown: redraw all after the pause
    std::uint64_t stamp_drawn = 0;
};
extern WindowState window_state;

// A key down as the window takes it: into the key buffer, and a full-screen step when the key
// buffer asks for one.
void window_key_down(std::uint32_t code);

// FreeGLUT's keys as the key buffer's codes: a character with the active modifiers, and special
// keys (0 for keys not used).
std::uint32_t character_key_code(unsigned char c, int glut_modifiers);
std::uint32_t special_key_code(int glut_key);
