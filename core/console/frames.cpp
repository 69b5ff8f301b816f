#include "core/console/frames.h"

#include "core/console/font.h"
#include "core/runtime/message_box.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>

FrameSlot frame_slots[frame_slot_count];
std::atomic<std::uint64_t> latest_stamp{0};
std::uint32_t frame_counter = 0;

namespace {

// The rectangle of pixels a frame changed, kept for the last few frames by stamp.
struct Change {
    std::uint64_t stamp = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
constexpr std::uint64_t change_history = 16;

struct RendererMemory {
    // False where the platform shows the cursor itself: frames are then drawn without it.
    bool draws_cursor = true;
    std::vector<std::uint16_t> cells; // as last rendered
    bool blink_phase = false;
    int cursor_cell = -1;
    bool cursor_visible = false;
    bool has_previous = false;
    std::array<Change, change_history> changes; // at stamp % change_history
};
RendererMemory renderer;
std::uint64_t next_stamp = 1;

bool try_take(int index, SlotState from, SlotState to) {
    return frame_slots[index].state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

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
    if (cursor_here) {
        std::uint32_t* line = origin + std::size_t(14) * std::size_t(frame_width);
        for (int col = 0; col < 8; ++col) line[col] = text_palette[attribute & 15];
    }
}

// Brings a slot's pixels up to the previous frame: only the rectangle that the frames between the
// two changed is copied, or the whole frame when that history is gone. The cursor's blink then
// copies one cell instead of the whole frame.
void catch_up(FrameSlot& slot, const FrameSlot& previous) {
    std::uint64_t from = slot.holds, to = previous.holds;
    bool whole = from == 0 || to <= from || to - from >= change_history ||
                 slot.pixels.size() != previous.pixels.size();
    int left = slot.width, top = slot.height, right = 0, bottom = 0; // right and bottom exclusive
    for (std::uint64_t s = from + 1; !whole && s <= to; ++s) {
        const Change& c = renderer.changes[s % change_history];
        if (c.stamp != s || c.width == 0) continue; // no frame, or one that changed nothing
        left = std::min(left, c.x);
        top = std::min(top, c.y);
        right = std::max(right, c.x + c.width);
        bottom = std::max(bottom, c.y + c.height);
    }
    if (whole) {
        std::memcpy(slot.pixels.data(), previous.pixels.data(), slot.pixels.size() * 4);
        return;
    }
    for (int y = top; y < bottom; ++y) {
        std::size_t at = std::size_t(y) * std::size_t(slot.width) + std::size_t(left);
        std::memcpy(&slot.pixels[at], &previous.pixels[at], std::size_t(right - left) * 4);
    }
}

} // namespace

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
            if (i == newest || frame_slots[i].stamp.load() >= highest) continue;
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
    bool visible = screen.cursor_visible != 0 && renderer.draws_cursor;

    if (!full && phase == renderer.blink_phase && cursor == renderer.cursor_cell &&
        visible == renderer.cursor_visible &&
        std::memcmp(now.data(), renderer.cells.data(), count * 2) == 0) {
        latest_stamp.store(slot.stamp.load());
        slot.state.store(SlotState::free, std::memory_order_release);
        return -1;
    }

    slot.pixels.resize(std::size_t(width) * std::size_t(height));
    slot.width = width;
    slot.height = height;
    int previous = -1;
    if (!full) {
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
        if (previous < 0) {
            show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
            full = true;
        } else {
            catch_up(slot, frame_slots[previous]);
        }
    }
    if (full) renderer.cells.assign(count, 0);
    slot.based_on = full ? 0 : frame_slots[previous].stamp.load();

    bool phase_changed = phase != renderer.blink_phase;
    bool cursor_moved = cursor != renderer.cursor_cell;
    // A cursor hidden or shown where it stands changes its cell too.
    bool visibility_changed = visible != renderer.cursor_visible;
    int left = columns, top = rows, right = -1, bottom = -1; // the cells drawn, inclusive
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            int i = y * columns + x;
            std::uint16_t cell = now[std::size_t(i)];
            if (!full && cell == renderer.cells[std::size_t(i)] && (!(cell & 0x8000) || !phase_changed) &&
                (i != cursor || (!phase_changed && !visibility_changed)) &&
                (i != renderer.cursor_cell || !cursor_moved))
                continue;
            renderer.cells[std::size_t(i)] = cell;
            draw_cell(slot.pixels.data(), width, x, y, cell, phase, visible && phase && i == cursor);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (full || right < 0) {
        slot.dirty_x = slot.dirty_y = 0;
        slot.dirty_width = full ? width : 0;
        slot.dirty_height = full ? height : 0;
    } else {
        slot.dirty_x = left * 8;
        slot.dirty_y = top * 16;
        slot.dirty_width = (right - left + 1) * 8;
        slot.dirty_height = (bottom - top + 1) * 16;
    }
    renderer.blink_phase = phase;
    renderer.cursor_cell = cursor;
    renderer.cursor_visible = visible;
    renderer.has_previous = true;
    std::uint64_t stamp = slot.stamp.load();
    renderer.changes[stamp % change_history] = {stamp, slot.dirty_x, slot.dirty_y, slot.dirty_width,
                                                slot.dirty_height};
    slot.holds = stamp;
    slot.state.store(SlotState::ready, std::memory_order_release);
    latest_stamp.store(stamp);
    return index;
}

void draw_cursor_in_frames(bool draw) { renderer.draws_cursor = draw; }

bool screen_blinks(const TextScreen& screen) {
    int cx = screen.cursor_column - 1, cy = screen.cursor_row - 1;
    if (renderer.draws_cursor && screen.cursor_visible != 0 && cx >= 0 && cx < screen.columns && cy >= 0 &&
        cy < screen.rows)
        return true;
    for (const auto& cell : screen.cells)
        if (cell.get() & 0x8000) return true;
    return false;
}

void reset_renderer() {
    for (FrameSlot& slot : frame_slots) {
        slot.state.store(SlotState::free);
        slot.stamp.store(0);
        slot.pixels.clear();
        slot.holds = 0;
    }
    renderer = RendererMemory();
    next_stamp = 1;
    latest_stamp.store(0);
    frame_counter = 0;
}

void show_alert(const char* text) {
    // The renderer is the thread that presents: a box waited for there would stop every frame, so
    // the box waits on a thread of its own.
    std::thread([message = std::string(text)] {
        message_box(message, "Alert", MessageButtons::ok);
    }).detach();
}
