/*
 * Turns the text screen into pixels, redrawing a frame in place. Each frame remembers the cells,
 * blink phase and cursor it was last drawn with; a render compares the screen with that memory,
 * draws the cells that need it, and records their bounding rectangle and a new stamp. The renderer
 * itself keeps only the cursor setting and the stamp counter, which all frames share.
 */
#include "core/console/frames.h"

#include "core/console/font.h"

#include <algorithm>
#include <cstring>

namespace {

struct Renderer {
    // False where the platform shows the cursor itself: frames are then drawn without it.
    bool draws_cursor = true;
    // Starts at 1 because a stamp of 0 marks a frame never drawn.
    std::uint64_t next_stamp = 1; // stamps are unique across frames
};
// The front end's thread only.
Renderer renderer;

void draw_cell(std::uint32_t* pixels, int frame_width, int x, int y, std::uint16_t cell, bool blink_phase,
               bool cursor_here) {
    // The low byte is the character and the high byte its colours: 0x1F41 is code 0x41 in colour
    // 15 on background 1. The top bit means blinking, which leaves three bits for the background.
    std::uint8_t code = std::uint8_t(cell & 0xFF);
    std::uint8_t attribute = std::uint8_t(cell >> 8);
    int fg = attribute & 15;
    int bg = (attribute >> 4) & 7;
    if ((attribute & 0x80) && blink_phase) fg = bg;
    const std::uint8_t* glyph = glyph_pixels(code);
    std::uint32_t fore = text_palette[fg], back = text_palette[bg];
    std::uint32_t* origin = pixels + std::size_t(y) * 16 * std::size_t(frame_width) + std::size_t(x) * 8;
    for (int row = 0; row < 16; ++row) {
        std::uint32_t* line = origin + std::size_t(row) * std::size_t(frame_width);
        for (int col = 0; col < 8; ++col) line[col] = glyph[row * 8 + col] ? fore : back;
    }
    if (cursor_here) {
        std::uint32_t* line = origin + std::size_t(14) * std::size_t(frame_width);
        // Read from the attribute again, since fg may have been set to the background above and
        // the cursor would then be invisible.
        for (int col = 0; col < 8; ++col) line[col] = text_palette[attribute & 15];
    }
}

} // namespace

bool render_frame(const TextScreen& screen, Frame& frame, bool blink_on) {
    const int columns = screen.columns, rows = screen.rows;
    const int width = columns * 8, height = rows * 16;
    const std::size_t count = screen.cells.size();
    // One copy serves the comparison, the drawing and the frame's memory, so the three cannot
    // disagree. The screen must hold columns * rows cells.
    std::vector<std::uint16_t> now(count);
    for (std::size_t i = 0; i < count; ++i) now[i] = screen.cells[i].get();

    bool full = frame.cells.size() != count || frame.stamp == 0 ||
                frame.pixels.size() != std::size_t(width) * std::size_t(height);
    bool phase = blink_on;
    int cx = screen.cursor_column - 1, cy = screen.cursor_row - 1;
    // Row 2, column 3 on 80 columns is cell 82. A cursor off the screen becomes -1, which matches
    // no cell.
    int cursor = (cx >= 0 && cx < columns && cy >= 0 && cy < rows) ? cy * columns + cx : -1;
    bool visible = screen.cursor_visible != 0 && renderer.draws_cursor;

    if (!full && phase == frame.blink_phase && cursor == frame.cursor_cell &&
        visible == frame.cursor_visible && std::memcmp(now.data(), frame.cells.data(), count * 2) == 0)
        return false;

    // Drawn over itself: the pixels already hold the frame before, so only changed cells are drawn.
    frame.pixels.resize(std::size_t(width) * std::size_t(height));
    frame.width = width;
    frame.height = height;
    if (full) frame.cells.assign(count, 0);
    // Must be taken before the stamp is replaced below; the dirty rectangle is valid only on top
    // of the frame with this stamp.
    frame.based_on = full ? 0 : frame.stamp;

    bool phase_changed = phase != frame.blink_phase;
    // The cell the cursor left needs redrawing to wipe its line, even when its text is the same.
    bool cursor_moved = cursor != frame.cursor_cell;
    // A cursor hidden or shown where it stands changes its cell too.
    bool visibility_changed = visible != frame.cursor_visible;
    // Starting values outside the screen let the first drawn cell set all four edges; right stays
    // -1 if none is drawn.
    int left = columns, top = rows, right = -1, bottom = -1; // the cells drawn, inclusive
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            int i = y * columns + x;
            std::uint16_t cell = now[std::size_t(i)];
            if (!full && cell == frame.cells[std::size_t(i)] && (!(cell & 0x8000) || !phase_changed) &&
                (i != cursor || (!phase_changed && !visibility_changed)) &&
                (i != frame.cursor_cell || !cursor_moved))
                continue;
            frame.cells[std::size_t(i)] = cell;
            draw_cell(frame.pixels.data(), width, x, y, cell, phase, visible && phase && i == cursor);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Nothing may be drawn, as when the phase turns with no blinking text and the cursor off the
    // screen. The rectangle is then empty, but the frame still gets a new stamp.
    if (full || right < 0) {
        frame.dirty_x = frame.dirty_y = 0;
        frame.dirty_width = full ? width : 0;
        frame.dirty_height = full ? height : 0;
    } else {
        // Cells are 8 by 16 pixels: columns 3 to 5 of row 2 give x 24, y 32, width 24, height 16.
        frame.dirty_x = left * 8;
        frame.dirty_y = top * 16;
        frame.dirty_width = (right - left + 1) * 8;
        frame.dirty_height = (bottom - top + 1) * 16;
    }
    // Updated only after the loop, which compares against the earlier values.
    frame.blink_phase = phase;
    frame.cursor_cell = cursor;
    frame.cursor_visible = visible;
    frame.stamp = renderer.next_stamp++;
    return true;
}

// The next render sees the cursor's visibility differ from the frame's memory and redraws its
// cell.
void draw_cursor_in_frames(bool draw) { renderer.draws_cursor = draw; }

bool screen_blinks(const TextScreen& screen) {
    int cx = screen.cursor_column - 1, cy = screen.cursor_row - 1;
    if (renderer.draws_cursor && screen.cursor_visible != 0 && cx >= 0 && cx < screen.columns && cy >= 0 &&
        cy < screen.rows)
        return true;
    // 0x8000 is the attribute's blink bit as it sits in the whole cell.
    for (const auto& cell : screen.cells)
        if (cell.get() & 0x8000) return true;
    return false;
}

// Frames keep their own stamps, so one kept across a reset may carry a stamp that is handed out
// again.
void reset_renderer() { renderer = Renderer(); }
