// Frames rendered from the text screen on the housekeeping thread for the window to show.
#pragma once
#include "console/text_screen.h"

#include <atomic>
#include <cstdint>
#include <vector>

enum class SlotState : std::uint8_t { free, writing, ready, shown };

// Frames pass from the housekeeping thread to the window thread through three slots; a slot's
// state is changed only by compare-and-swap, so the two sides never take the same slot.
struct FrameSlot {
    std::atomic<SlotState> state{SlotState::free};
    std::atomic<std::uint64_t> stamp{0};
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, row-major
    int width = 0;
    int height = 0;
    // The frame this one was drawn over (0: drawn whole), and the rectangle of pixels that differ
    // from it, so that the window can upload and show only that.
    std::uint64_t based_on = 0;
    int dirty_x = 0, dirty_y = 0, dirty_width = 0, dirty_height = 0;
    // The stamp of the frame the pixels hold (0: none yet). Housekeeping thread only.
    std::uint64_t holds = 0;
};

constexpr int frame_slot_count = 3;
extern FrameSlot frame_slots[frame_slot_count];
// The stamp of the newest frame produced, or of a render that found nothing changed. Written by
// the housekeeping thread, read by tests and tools that wait for a new frame.
extern std::atomic<std::uint64_t> latest_stamp;
// Blink slots of about 32 ms since start-up; bit 3 is the blink phase (8 slots on, 8 off).
// Housekeeping thread only.
extern std::uint32_t frame_counter;

// Produces a frame from the screen when anything visible changed; returns the slot or -1. A frame
// made ready makes frame_ready_fd readable.
int render_frame(const TextScreen& screen);
// An eventfd the window thread polls: the housekeeping thread adds to it for every ready frame.
int frame_ready_fd();
// True when the screen shows anything that blinks: a visible cursor, or text with the blink bit.
bool screen_blinks(const TextScreen& screen);
// Forgets the slots and the renderer's memory; for tests.
void reset_renderer();

// The slot choices of each side, taken under compare-and-swap.
int take_slot_for_render(std::uint64_t stamp);
int take_slot_for_show(); // -1 when nothing newer than the shown slot is ready

// Alert box for the display's own failures.
void show_alert(const char* text);
