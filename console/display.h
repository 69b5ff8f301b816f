// The window that shows the text screen, and the frames rendered for it.
#pragma once
#include "console/text_screen.h"

#include <atomic>
#include <chrono>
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
extern std::atomic<std::uint64_t> latest_stamp;
extern std::uint32_t frame_counter; // housekeeping thread only

// Produces a frame from the screen when anything visible changed; returns the slot or -1.
int render_frame(const TextScreen& screen);
// Forgets the slots and the renderer's memory; for tests.
void reset_renderer();

// The slot choices of each side, taken under compare-and-swap.
int take_slot_for_render(std::uint64_t stamp);
int take_slot_for_show(); // -1 when nothing newer than the shown slot is ready

// Window thread.
void create_window(int argc, char** argv);
void repaint_window();
void repaint_timer(int value);
void reshape_window(int width, int height);
void cycle_full_screen();
// When the repaint timer fires next; the window loop sleeps until then when X is quiet.
extern std::chrono::steady_clock::time_point next_repaint_due;

struct WindowState {
    int client_width = 0;
    int client_height = 0;
    int full_screen_mode = 0; // 0 windowed, 1 stretched, 2 aspect kept
    int full_screen_request = -1;
    int smooth_scaling = 0;
    bool reshape_pending = false;
    bool must_redraw = false;
    std::uint64_t stamp_drawn = 0;
};
extern WindowState window_state;

// Alert box for the display's own failures.
void show_alert(const char* text);
