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
};

constexpr int frame_slot_count = 3;
extern FrameSlot frame_slots[frame_slot_count];
// The stamp of the newest frame produced, or of a render that found nothing changed. Written by
// the housekeeping thread, read by tests and tools that wait for a new frame.
extern std::atomic<std::uint64_t> latest_stamp;
// Renders so far; bit 3 is the blink phase (8 renders on, 8 off). Housekeeping thread only.
extern std::uint32_t frame_counter;

// Produces a frame from the screen when anything visible changed; returns the slot or -1.
int render_frame(const TextScreen& screen);
// Forgets the slots and the renderer's memory; for tests.
void reset_renderer();

// The slot choices of each side, taken under compare-and-swap.
int take_slot_for_render(std::uint64_t stamp);
int take_slot_for_show(); // -1 when nothing newer than the shown slot is ready

// Alert box for the display's own failures.
void show_alert(const char* text);
