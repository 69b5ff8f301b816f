/*
 * Turns the text screen into pixel frames and passes them on through slots, without any window
 * code. render_frame takes a slot, compares the screen with what the renderer remembers, and
 * either gives the slot back or fills it and marks it ready. A consumer calls take_slot_for_show
 * to claim the newest ready frame, which also releases the older ones. Stamps give the order of
 * the frames and slot states give their ownership, while the renderer's memory has no lock and
 * belongs to the one thread that renders.
 */
#include "console/frames.h"

#include "console/font.h"
#include "host/message_box.h"

#include <cstring>

FrameSlot frame_slots[frame_slot_count];
std::atomic<std::uint64_t> latest_stamp{0};
std::uint32_t frame_counter = 0;

namespace {

// Must describe the newest finished frame exactly, since unchanged cells are not drawn again but
// copied from that frame's pixels.
struct RendererMemory {
    std::vector<std::uint16_t> cells; // as last rendered
    bool blink_phase = false;
    int cursor_cell = -1;
    bool has_previous = false;
};
RendererMemory renderer;
std::uint64_t next_stamp = 1;

// The strong form does not fail spuriously, so false means that the slot had really left the from
// state.
bool try_take(int index, SlotState from, SlotState to) {
    return frame_slots[index].state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

// The glyph holds one byte per pixel, 8 to a row, and any nonzero value takes the foreground
// colour. The caller must pass a position inside the frame, as nothing is clipped here.
void draw_cell(std::uint32_t* pixels, int frame_width, int x, int y, std::uint16_t cell, bool blink_phase,
               bool cursor_here) {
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
    // Uses the attribute's own foreground, not fg, so the cursor line stays visible on a blinking
    // cell whose character is hidden.
    if (cursor_here) {
        std::uint32_t* line = origin + std::size_t(14) * std::size_t(frame_width);
        for (int col = 0; col < 8; ++col) line[col] = text_palette[attribute & 15];
    }
}

} // namespace

// With stamps 7 shown, 8 ready and 9 ready, slot 8 is reused and 9 survives as the newest frame. A
// lost exchange leads to a new scan.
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
        if (from != SlotState::free && from != SlotState::ready) continue;
        if (try_take(chosen, from, SlotState::writing)) {
            frame_slots[chosen].stamp.store(stamp);
            return chosen;
        }
    }
}

// Returns the slot now shown, or -1 if no ready frame is newer than the one on show, which then
// stays in place.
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
        // The old frame is released only after the new one is held, so a frame stays on show
        // throughout.
        for (int i = 0; i < frame_slot_count; ++i) {
            if (i == newest || frame_slots[i].stamp.load() >= highest) continue;
            try_take(i, SlotState::ready, SlotState::free);
            try_take(i, SlotState::shown, SlotState::free);
        }
        return newest;
    }
}

// Returns the slot of a new frame, or -1 both when nothing changed and when no slot could be
// taken. Only the second case raises an alert.
int render_frame(const TextScreen& screen) {
    int index = take_slot_for_render(next_stamp);
    if (index < 0) {
        show_alert("Software frame buffer: Failed to find available frame");
        return -1;
    }
    ++next_stamp;
    FrameSlot& slot = frame_slots[index];

    const int columns = screen.columns, rows = screen.rows;
    const int width = columns * 8, height = rows * 16;
    const std::size_t count = screen.cells.size();
    std::vector<std::uint16_t> now(count);
    for (std::size_t i = 0; i < count; ++i) now[i] = screen.cells[i].get();

    bool full = renderer.cells.size() != count || !renderer.has_previous;
    bool phase = (frame_counter & 8) != 0;
    int cx = screen.cursor_column - 1, cy = screen.cursor_row - 1;
    int cursor = (cx >= 0 && cx < columns && cy >= 0 && cy < rows) ? cy * columns + cx : -1;
    bool visible = screen.cursor_visible != 0;

    // The phase is part of the test, so even a screen with no blinking cells yields a new frame at
    // each flip.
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
            if (i != index && (st == SlotState::ready || st == SlotState::shown) &&
                frame_slots[i].stamp.load() >= highest &&
                frame_slots[i].pixels.size() == slot.pixels.size()) {
                highest = frame_slots[i].stamp.load();
                previous = i;
            }
        }
        // Without a matching frame to copy from, the slot's pixels cannot be relied on, so each
        // cell is drawn.
        if (previous < 0) {
            show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
            full = true;
        } else {
            std::memcpy(slot.pixels.data(), frame_slots[previous].pixels.data(), slot.pixels.size() * 4);
        }
    }
    if (full) renderer.cells.assign(count, 0);

    bool phase_changed = phase != renderer.blink_phase;
    bool cursor_moved = cursor != renderer.cursor_cell;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            int i = y * columns + x;
            std::uint16_t cell = now[std::size_t(i)];
            if (!full && cell == renderer.cells[std::size_t(i)] && (!(cell & 0x8000) || !phase_changed) &&
                (i != cursor || !phase_changed) && (i != renderer.cursor_cell || !cursor_moved))
                continue;
            renderer.cells[std::size_t(i)] = cell;
            // The cursor line appears only in the phase that hides blinking characters, which
            // makes the cursor blink as well.
            draw_cell(slot.pixels.data(), width, x, y, cell, phase, visible && phase && i == cursor);
        }
    }
    renderer.blink_phase = phase;
    renderer.cursor_cell = cursor;
    renderer.has_previous = true;
    std::uint64_t stamp = slot.stamp.load();
    // Comes after the last pixel is written, because from here on the consumer may claim the slot.
    slot.state.store(SlotState::ready, std::memory_order_release);
    latest_stamp.store(stamp);
    return index;
}

// Clearing the memory makes the next render_frame draw the whole screen, and restarting the stamps
// at 1 requires the slots' old stamps to be cleared too.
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
