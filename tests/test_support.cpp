#include "test_support.h"

#include "console/display.h"
#include "console/text_screen.h"
#include "host/host.h"
#include "host/tones.h"
#include "io/binary_file.h"
#include "io/clock.h"
#include "io/keyboard.h"
#include "io/random.h"

#include <gtest/gtest.h>

VirtualClock virtual_clock;
std::vector<RecordedBox> recorded_boxes;
std::deque<MessageAnswer> box_answers;

static std::int64_t virtual_now() { return virtual_clock.now.load(); }
// A sleep of 0 only yields: it neither moves the clock nor runs the hook.
static void virtual_sleep(int ms) {
    if (ms <= 0) return;
    virtual_clock.now += ms;
    virtual_clock.slept_ms += ms;
    if (virtual_clock.on_sleep) virtual_clock.on_sleep(ms);
}
static ClockDriver virtual_driver{virtual_now, virtual_sleep};

void install_virtual_clock(std::int64_t start_ms) {
    virtual_clock.now = start_ms;
    virtual_clock.slept_ms = 0;
    virtual_clock.on_sleep = nullptr;
    clock_driver = &virtual_driver;
}

void remove_virtual_clock() {
    clock_driver = nullptr;
    virtual_clock.on_sleep = nullptr;
}

static MessageAnswer recording_box(const std::string& text, const std::string& title,
                                   MessageButtons buttons) {
    recorded_boxes.push_back({text, title, buttons});
    if (box_answers.empty()) return buttons == MessageButtons::ok ? MessageAnswer::ok : MessageAnswer::yes;
    MessageAnswer answer = box_answers.front();
    box_answers.pop_front();
    return answer;
}

void record_message_boxes() {
    recorded_boxes.clear();
    box_answers.clear();
    message_box_handler = recording_box;
}

void reset_host() {
    // Some tests fork with threads running (the audio mixer, parked program threads): the child
    // re-runs the test binary instead of continuing a copy of a threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    host_state.pending_error = 0;
    close_all_files();
    host_state.event_pending = 0;
    host_state.stop_requested = 0;
    host_state.end_requested = 0;
    host_state.close_requested = 0;
    host_state.paused = 0;
    host_state.shutdown_acks = 0;
    host_state.error_line = 0;
    reset_keyboard();
    visible_screen = make_text_screen();
    set_output_target(visible_screen);
    reset_renderer();
    reset_tones();
    tone_probe = nullptr;
    random_state = random_start_state;
    clock_base_ms = 0;
    midnight_offset_ms = 0;
    record_message_boxes();
}

void press(std::uint32_t code) {
    key_down(code);
    key_up(code);
}

void type_text(const std::string& text) {
    for (char c : text) press(std::uint8_t(c));
}

std::vector<std::string> screen_lines() {
    std::vector<std::string> lines;
    for (int row = 1; row <= visible_screen.rows; ++row) lines.push_back(row_text(visible_screen, row));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}
