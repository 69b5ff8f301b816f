#include "core/console/silent_sound.h"

#include "core/runtime/clock.h"
#include "core/seam/sound.h"

#include <algorithm>
#include <deque>

namespace {

// When each block handed over ends. Housekeeping thread only, as every call but open.
struct SilentOutput {
    std::deque<double> playing_until_ms;
    std::uint64_t done = 0;
};
SilentOutput silent;

std::uint64_t silent_played() {
    auto now = double(ms_clock());
    while (!silent.playing_until_ms.empty() && silent.playing_until_ms.front() <= now) {
        silent.playing_until_ms.pop_front();
        ++silent.done;
    }
    return silent.done;
}

bool silent_queue(const std::int16_t*, int count) {
    auto now = double(ms_clock());
    double from = silent.playing_until_ms.empty() ? now : std::max(now, silent.playing_until_ms.back());
    silent.playing_until_ms.push_back(from + count * 1000.0 / audio_sample_rate);
    return true;
}

bool silent_playing() {
    silent_played();
    return !silent.playing_until_ms.empty();
}

} // namespace

const SoundOutput silent_sound = {
    .queue = silent_queue,
    .played = silent_played,
    .playing = silent_playing,
};

void reset_silent_sound() { silent = SilentOutput(); }
