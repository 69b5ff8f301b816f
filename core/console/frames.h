// Frames rendered from the text screen by the thread that presents them (port_view).
#pragma once
#include "core/console/text_screen.h"

#include <cstdint>
#include <vector>

// One frame, rendered over itself by the thread that presents (the port owns the program's; tests
// keep their own): 0xAARRGGBB pixels, row-major, and what its last render changed, so that a
// platform can upload and show only that.
struct Frame {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    // Counts the renders that drew anything (0: never drawn). based_on is the stamp the frame held
    // before its last render (0: drawn whole); the rectangle is the pixels that render changed.
    std::uint64_t stamp = 0;
    std::uint64_t based_on = 0;
    int dirty_x = 0, dirty_y = 0, dirty_width = 0, dirty_height = 0;
    // What the pixels show, so that the next render draws only what changed. The renderer's own.
    std::vector<std::uint16_t> cells;
    bool blink_phase = false;
    int cursor_cell = -1;
    bool cursor_visible = false;
};

// Draws into the frame what visibly changed since its last render (all of it for a frame never
// drawn); false, and the frame untouched, when nothing did. blink_on: the
// blink phase that shows the cursor and blinking text.
bool render_frame(const TextScreen& screen, Frame& frame, bool blink_on);
// True when a frame of the screen shows anything that blinks: a visible cursor (where frames draw
// it), or text with the blink bit.
bool screen_blinks(const TextScreen& screen);
// Frames draw the cursor (the start-up state), or leave it to a platform that shows it itself.
// The front end's thread only.
void draw_cursor_in_frames(bool draw);
// Back to the start: frames draw the cursor, stamps count from 1.
void reset_renderer();
