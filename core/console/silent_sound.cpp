#include "core/console/silent_sound.h"

#include "core/runtime/clock.h"
#include "core/seam/sound.h"

#include <algorithm>

namespace {

// When each block handed over ends, oldest first: at most audio_queue_depth wait or play at once,
// as for any output. Housekeeping thread only, as every call but open.
struct SilentOutput {
    double playing_until_ms[audio_queue_depth] = {};
    int first = 0, count = 0;
    std::uint64_t done = 0;
};
SilentOutput silent;

std::uint64_t silent_played() {
    auto now = double(ms_clock());
    while (silent.count > 0 && silent.playing_until_ms[silent.first] <= now) {
        silent.first = (silent.first + 1) % audio_queue_depth;
        --silent.count;
        ++silent.done;
    }
    return silent.done;
}

bool silent_queue(const std::int16_t*, int count) {
    if (silent.count == audio_queue_depth) return false;
    double from = double(ms_clock());
    if (silent.count > 0)
        from = std::max(from, silent.playing_until_ms[(silent.first + silent.count - 1) % audio_queue_depth]);
    silent.playing_until_ms[(silent.first + silent.count) % audio_queue_depth] =
        from + count * 1000.0 / audio_sample_rate;
    ++silent.count;
    return true;
}

bool silent_playing() {
    silent_played();
    return silent.count > 0;
}

} // namespace

const SoundOutput silent_sound = {
    .queue = silent_queue,
    .played = silent_played,
    .playing = silent_playing,
};

void reset_silent_sound() { silent = SilentOutput(); }
