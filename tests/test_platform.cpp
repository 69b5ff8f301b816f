#include "test_platform.h"

#include "platform/posix/posix.h"

#include "core/runtime/message_box.h"
#include "core/seam/port.h"

#include <algorithm>
#include <atomic>

VirtualClock virtual_clock;

namespace {

std::int64_t virtual_now() { return virtual_clock.now.load(); }

void virtual_sleep(int ms) {
    if (ms <= 0) return;
    // The time moves before the hook runs, so the hook already sees the moment the sleep ends.
    virtual_clock.now += ms;
    virtual_clock.slept_ms += ms;
    if (virtual_clock.on_sleep) virtual_clock.on_sleep(ms);
}

bool virtual_wait(Waiter&, std::int64_t deadline_ms, bool (*ready)()) {
    for (;;) {
        // Asked before the deadline is checked, so something that becomes ready during the last
        // step still counts.
        if (ready()) return true;
        std::int64_t now = virtual_now();
        if (now >= deadline_ms) return false;
        // The last step is cut short to land on the deadline: a wait of 25 ms sleeps 10, 10 and 5.
        virtual_sleep(int(std::min<std::int64_t>(virtual_wait_step_ms, deadline_ms - now)));
    }
}

// Blocks handed to the output. Housekeeping thread only, as every audio call; the test's own
// thread resets it with the tone stream.
std::uint64_t blocks_queued = 0;

bool test_audio_queue(const std::int16_t* frames, int count) {
    if (audio_recorder) audio_recorder(frames, count);
    ++blocks_queued;
    return true;
}
// Equal to the number queued, so no block is ever left waiting.
std::uint64_t test_audio_blocks_done() { return blocks_queued; }
bool test_audio_playing() { return false; }

// Records each box the core opens (the top one, read from the core itself: this is not a front end
// that views) and answers it at once with the test's next answer, as a person
// would with its button (none: the box cannot be shown). Called with every wake; a box is answered
// once.
void recording_wake() {
    static std::atomic<int> answered{0}; // the last box answered; box numbers are never reused
    MessageBox box;
    if (kept_box(box) == 0 || box.number == answered.load()) return;
    answered.store(box.number);
    std::string text;
    for (std::size_t i = 0; i < box.lines.size(); ++i) text.append(i ? "\n" : "").append(box.lines[i]);
    recorded_boxes.push_back({text, box.title, box.buttons});
    MessageAnswer answer = box.buttons == MessageButtons::ok ? MessageAnswer::ok : MessageAnswer::yes;
    if (!box_answers.empty()) {
        answer = box_answers.front();
        box_answers.pop_front();
    }
    if (answer == MessageAnswer::none)
        port_event({.kind = EventKind::box_failed});
    else
        port_event({.kind = EventKind::box_button, .code = answer == MessageAnswer::no ? 1u : 0u});
}

} // namespace

const System virtual_system = [] {
    System s = posix_system;
    s.now_ms = virtual_now;
    s.sleep = virtual_sleep;
    s.wait = virtual_wait;
    return s;
}();

void install_virtual_clock(std::int64_t start_ms) {
    virtual_clock.now = start_ms;
    virtual_clock.slept_ms = 0;
    virtual_clock.on_sleep = nullptr;
    the_system = &virtual_system;
}

void remove_virtual_clock() {
    the_system = &posix_system;
    // Drops the hook, which may hold references to the finished test's locals.
    virtual_clock.on_sleep = nullptr;
}

std::vector<RecordedBox> recorded_boxes;
std::deque<MessageAnswer> box_answers;
std::function<void(const std::int16_t*, int)> audio_recorder;

const FrontEnd test_front_end = {
    .wake = recording_wake,
};

const SoundOutput test_sound = {
    .queue = test_audio_queue,
    .played = test_audio_blocks_done,
    .playing = test_audio_playing,
};

void use_test_platform() {
    if (the_system != &virtual_system) the_system = &posix_system; // whoever installed the clock removes it
    the_front_end = &test_front_end;
    the_sound = &test_sound;
    recorded_boxes.clear();
    box_answers.clear();
    audio_recorder = nullptr;
    blocks_queued = 0; // the tone stream the reset makes counts from 0 as well
}
