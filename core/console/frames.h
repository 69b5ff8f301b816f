// Frames rendered from the text screen by the thread that presents them (port_take_frame).
#pragma once
#include "core/console/text_screen.h"

#include <atomic>
#include <cstdint>
#include <vector>

enum class SlotState : std::uint8_t { free, writing, ready, shown };

// Frames are rendered into three slots and shown from them; a slot's state is changed only by
// compare-and-swap. The presenting thread renders and shows, so the renderer has one writer; the
// slots also let a test render on one thread and show on another.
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
    // The stamp of the frame the pixels hold (0: none yet). The rendering thread only.
    std::uint64_t holds = 0;
};

constexpr int frame_slot_count = 3;
extern FrameSlot frame_slots[frame_slot_count];
// The stamp of the newest frame produced, or of a render that found nothing changed. Written by
// the presenting thread, read by tests and tools that wait for a new frame.
extern std::atomic<std::uint64_t> latest_stamp;
// Blink slots of about 32 ms since start-up; bit 3 is the blink phase (8 slots on, 8 off).
// The presenting thread only.
extern std::uint32_t frame_counter;

// Produces a frame from the screen when anything visible changed; returns the slot or -1.
int render_frame(const TextScreen& screen);
// True when a frame of the screen shows anything that blinks: a visible cursor (where frames draw
// it), or text with the blink bit.
bool screen_blinks(const TextScreen& screen);
// Frames draw the cursor (the start-up state), or leave it to a platform that shows it itself.
// The presenting thread only.
void draw_cursor_in_frames(bool draw);
// Forgets the slots and the renderer's memory; for tests.
void reset_renderer();

// The slot choices of each side, taken under compare-and-swap.
int take_slot_for_render(std::uint64_t stamp);
int take_slot_for_show(); // -1 when nothing newer than the shown slot is ready

// Alert box for the display's own failures; shown without holding up the calling thread.
void show_alert(const char* text);
