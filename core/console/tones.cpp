#include "core/console/tones.h"

#include "core/console/tone_ring.h"
#include "core/console/tone_wave.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"

#include <algorithm>
#include <cmath>

// Up to this many frames (about 1.5 s) a tone is made once into a buffer kept for the next one. A
// longer tone is never held whole (an hour's would be 635 MB): its wave is run once to find where it
// ends and again, a run at a time, as its frames are appended.
constexpr std::int64_t whole_tone_frames = 65536;
constexpr std::int32_t long_tone_run = 4096;
// A short tone's samples, one channel (both are alike), or a long one's run: room for the longest
// short tone, in static memory (untouched pages cost nothing; no resizing code). Program thread only.
static std::int16_t tone_made[whole_tone_frames];

// A waiting tone holds the program until shortly before the sound ends, so that the next tone is
// appended in time to follow without a gap: 95 % of the time queued, less a quarter second.
static constexpr double wait_share = 0.95;
static constexpr std::int64_t wait_lead_ms = 250;

// Appends the tone, append() handing its frames to the stream, and holds the program until shortly
// before it ends.
template <class Append> static void queue_tone_frames(std::int32_t frames, Append append) {
    std::int64_t before = std::max<std::int64_t>(
        0, std::int64_t(double(std::int64_t(tone_queued_seconds() * 1000)) * wait_share) - wait_lead_ms);
    tone_append_begin(frames);
    append();
    tone_append_end();
    std::int64_t length = std::int64_t(frames) * 1000 / 44100;
    std::int64_t after = std::int64_t(double(length) * wait_share) - wait_lead_ms;
    if (after > 0) delay_seconds(double(after + before) / 1000.0);
}

void play_tone(double frequency, double ticks) {
    if (error_pending()) return;
    if ((frequency < 37 && frequency != 0) || frequency > 32767) return raise_error(5);
    if (ticks < 0 || ticks > 65535) return raise_error(5);
    if (ticks == 0) return;
    ToneShape shape = tone_shape(frequency, ticks / 18.2);
    if (shape.made <= whole_tone_frames) {
        std::int32_t frames = run_wave(shape.wave, shape.made,
                                       [](std::int64_t i, std::int16_t s) { tone_made[std::size_t(i)] = s; });
        queue_tone_frames(frames, [frames] { tone_append_mono(tone_made, frames); });
        return;
    }
    std::int32_t frames = run_wave(shape.wave, shape.made, [](std::int64_t, std::int16_t) {});
    queue_tone_frames(frames, [frames, wave = shape.wave]() mutable {
        for (std::int32_t at = 0; at < frames; at += long_tone_run) {
            std::int32_t run = std::min(long_tone_run, frames - at);
            for (std::int32_t i = 0; i < run; ++i) tone_made[std::size_t(i)] = next_sample(wave);
            tone_append_mono(tone_made, run);
        }
    });
}

void queue_tone_samples(ToneSamples tone) {
    queue_tone_frames(tone.frames, [&tone] { tone_append_stereo(tone.samples.data(), tone.frames); });
}

void delay_seconds(double seconds) {
    if (error_pending()) return;
    if (seconds < 0 || seconds > 2147483.647) return raise_error(5);
    std::int64_t deadline = ms_clock() + std::int64_t(std::ceil(seconds * 1000.0));
    // The Pause key, an error and the stop request wake the delay for the checkpoint to handle.
    while (ms_clock() < deadline)
        if (wait_until(program_wakeup, deadline, [] {
                return host_state.event_pending.load() != 0 || host_state.stop_requested.load() != 0;
            })) {
            checkpoint(0);
            if (host_state.stop_requested.load()) return; // the end waits only for an open file
        }
}

// The short tones' buffer is always whole: nothing of it to drop.
void reset_tones() { reset_tone_ring(); }
