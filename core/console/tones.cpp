#include "core/console/tones.h"

#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string_view>
#include <thread>

namespace {

using Block = std::unique_ptr<std::int16_t[]>; // interleaved left, right

// The program thread appends samples (play_tone); the housekeeping thread flushes the last partial
// block and hands completed blocks to the audio output (audio_service). The accumulator is shared
// under accumulator_lock, a flag lock the program thread takes once a tone and the housekeeping
// thread only to flush a tail. Completed blocks go into the ring, written under that lock by
// whichever side completed the block (the program thread appending, the housekeeping thread
// flushing) and read by the housekeeping thread alone; write_index is published with release and
// read with acquire, so the reader never takes a slot before it is filled.
struct RawStream {
    std::atomic_flag accumulator_lock = ATOMIC_FLAG_INIT;
    Block accumulator;                 // under accumulator_lock
    std::atomic<std::int32_t> fill{0}; // bytes of the accumulator in use; under accumulator_lock
    std::vector<Block> ring;           // slots 1 to capacity; slot 0 unused; written under the lock
    std::int32_t capacity = ring_capacity;
    std::atomic<std::int32_t> read_index{0};  // housekeeping thread (0: nothing submitted yet)
    std::atomic<std::int32_t> write_index{1}; // under accumulator_lock
    // The next tone starts a fresh block, padded at its front so that it ends a block. Set when the
    // stream is made and by each flush (housekeeping thread); taken by the next tone (program thread).
    std::atomic<bool> restart_pad{true};
    // Samples were appended since the last flush. Program thread sets (and wakes the housekeeping
    // thread), housekeeping thread takes.
    std::atomic<bool> fresh_samples{false};
    // When the program thread last appended: the flush waits 20 ms after it, so that the tones of
    // one statement run together into one block instead of each being padded.
    std::atomic<std::int64_t> last_append_ms{0};
    // Blocks handed to the output, and of those the ones it had played when last asked. Written by
    // the housekeeping thread; read by queued_seconds on the program thread too.
    std::atomic<std::uint64_t> blocks_queued{0};
    std::atomic<std::uint64_t> blocks_done{0};
    // A block was queued since the output was last seen stopped. Housekeeping thread only.
    bool may_play = false;
};

// Made by the first tone on the program thread and read by the housekeeping thread; never closed.
std::atomic<RawStream*> tone_stream{nullptr};

} // namespace

// Where the blocks go: the front end's output, or silence kept at a device's pace where the front
// end chose that over ending when no device opens. Written at start-up before the housekeeping
// thread starts; then that thread alone.
struct AudioOutput {
    bool opened = false;
    bool silent = false;
    std::deque<double> playing_until_ms; // silence: when each block handed over ends
    std::uint64_t done = 0;
};
static AudioOutput output;

bool audio_is_open() { return output.opened; }

static std::uint64_t output_blocks_done() {
    if (!output.silent) return the_front_end->audio_blocks_done();
    auto now = double(ms_clock());
    while (!output.playing_until_ms.empty() && output.playing_until_ms.front() <= now) {
        output.playing_until_ms.pop_front();
        ++output.done;
    }
    return output.done;
}

static bool output_queue(const std::int16_t* frames, int count) {
    if (!output.silent) return the_front_end->audio_queue(frames, count);
    auto now = double(ms_clock());
    double from = output.playing_until_ms.empty() ? now : std::max(now, output.playing_until_ms.back());
    output.playing_until_ms.push_back(from + count * 1000.0 / sample_rate);
    return true;
}

static bool output_playing() {
    if (!output.silent) return the_front_end->audio_playing();
    output_blocks_done();
    return !output.playing_until_ms.empty();
}

static void output_idle(bool idle) {
    if (!output.silent && the_front_end->audio_idle) the_front_end->audio_idle(idle);
}

// The triangle a tone is made of, a sample at a time: it starts at 0 rising, with a peak of full
// volume, and reflects off the top and the bottom.
struct TriangleWave {
    double value = 0.0;
    double step = 0.0;
    bool rising = true;
};

// Inlined into each loop that runs the wave: a call a sample cost a third of a tone's making.
[[gnu::always_inline]] static inline std::int16_t next_sample(TriangleWave& wave) {
    constexpr double amplitude = 32767.0; // full volume, as every tone is played
    // Above 11025 Hz one reflection can overshoot the range; such samples are clamped.
    double scaled = std::trunc(wave.value * amplitude);
    auto s = std::int16_t(std::clamp(scaled, -32768.0, 32767.0));
    if (wave.rising) {
        wave.value += wave.step;
        if (wave.value >= 1) {
            wave.rising = false;
            wave.value = 2 - wave.value;
        }
    } else {
        wave.value -= wave.step;
        if (wave.value <= -1) {
            wave.rising = true;
            wave.value = -2 - wave.value;
        }
    }
    return s;
}

// A tone as its wave and the frames made of it, of which it keeps those before its last rising zero
// crossing.
struct ToneShape {
    TriangleWave wave;
    std::int64_t made = 0;
};

static ToneShape tone_shape(double frequency, double seconds) {
    double exact = 44100.0 * seconds;
    ToneShape shape;
    shape.made = std::max<std::int64_t>(1, std::int64_t(exact));
    shape.wave.step = exact != 0 ? (4.0 * frequency * seconds) / exact : 0.0;
    return shape;
}

// Runs the wave over the frames made, handing each sample to keep(i, s); returns the frames kept.
template <class Keep> static std::int32_t run_wave(TriangleWave wave, std::int64_t made, Keep keep) {
    std::int64_t last_rise = 0;
    int previous = 1;
    for (std::int64_t i = 0; i < made; ++i) {
        std::int16_t s = next_sample(wave);
        keep(i, s);
        if (s > 0 && previous <= 0) last_rise = i;
        previous = s;
    }
    return std::int32_t(last_rise != 0 ? last_rise : made);
}

// Up to this many frames (about 1.5 s) a tone is made once into a buffer kept for the next one. A
// longer tone is never held whole (an hour's would be 635 MB): its wave is run once to find where it
// ends and again as its frames are appended.
constexpr std::int64_t whole_tone_frames = 65536;
// A short tone's samples, one channel (both are alike). Program thread only.
static std::vector<std::int16_t> tone_made;

template <class NextFrame> static void queue_tone_frames(std::int32_t frames, NextFrame next_frame);

void play_tone(double frequency, double ticks) {
    if (error_pending()) return;
    if ((frequency < 37 && frequency != 0) || frequency > 32767) return raise_error(5);
    if (ticks < 0 || ticks > 65535) return raise_error(5);
    if (ticks == 0) return;
    ToneShape shape = tone_shape(frequency, ticks / 18.2);
    if (shape.made <= whole_tone_frames) {
        tone_made.resize(std::size_t(shape.made));
        std::int32_t frames = run_wave(shape.wave, shape.made,
                                       [](std::int64_t i, std::int16_t s) { tone_made[std::size_t(i)] = s; });
        std::size_t at = 0;
        queue_tone_frames(frames, [&at] {
            std::int16_t s = tone_made[at++];
            return std::pair{s, s};
        });
        return;
    }
    std::int32_t frames = run_wave(shape.wave, shape.made, [](std::int64_t, std::int16_t) {});
    queue_tone_frames(frames, [wave = shape.wave]() mutable {
        std::int16_t s = next_sample(wave);
        return std::pair{s, s};
    });
}

ToneSamples synthesize_tone(double frequency, double seconds) {
    ToneShape shape = tone_shape(frequency, seconds);
    ToneSamples tone;
    tone.samples.resize(std::size_t(shape.made) * 2);
    tone.frames = run_wave(shape.wave, shape.made, [&](std::int64_t i, std::int16_t s) {
        tone.samples[std::size_t(i) * 2] = tone.samples[std::size_t(i) * 2 + 1] = s;
    });
    tone.samples.resize(std::size_t(tone.frames) * 2);
    return tone;
}

static RawStream& create_tone_stream() {
    auto* stream = new RawStream;
    RawStream& st = *stream;
    st.accumulator = Block(new std::int16_t[block_frames * 2]);
    st.ring.resize(std::size_t(st.capacity) + 1);
    tone_stream.store(stream, std::memory_order_release);
    return st;
}

// Hands a full accumulator to the ring; the caller holds the accumulator lock.
static void complete_block(RawStream& st) {
    st.fill.store(0, std::memory_order_relaxed);
    std::int32_t write = st.write_index.load(std::memory_order_relaxed);
    std::int32_t next = write + 1 > st.capacity ? 1 : write + 1;
    // Ring full: the block's samples are dropped and its memory filled again, so a long tone that
    // finds the ring full allocates nothing more.
    if (next == st.read_index.load()) return;
    st.ring[std::size_t(write)] = std::move(st.accumulator);
    st.accumulator = Block(new std::int16_t[block_frames * 2]);
    st.write_index.store(next, std::memory_order_release);
    std::int32_t none = 0;
    st.read_index.compare_exchange_strong(none, 1);
}

static void put_frame(RawStream& st, std::int16_t left, std::int16_t right) {
    std::int32_t fill = st.fill.load(std::memory_order_relaxed);
    if (fill < block_bytes) {
        st.accumulator[std::size_t(fill / 2)] = left;
        st.accumulator[std::size_t(fill / 2 + 1)] = right;
        fill += 4;
        st.fill.store(fill, std::memory_order_relaxed);
    }
    if (fill == block_bytes) complete_block(st);
}

static void take_accumulator(RawStream& stream) {
    while (stream.accumulator_lock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    stream.last_append_ms.store(ms_clock());
}

// The flush waits for quiet after the last append, so the time is stamped again on letting go.
static void give_accumulator(RawStream& stream) {
    stream.last_append_ms.store(ms_clock());
    stream.accumulator_lock.clear(std::memory_order_release);
}

static void put_sample_frame(RawStream& stream, float left, float right) {
    put_frame(stream, std::int16_t(left * 32767.0f), std::int16_t(right * 32767.0f));
}

static double queued_seconds(const RawStream& st);

// Appends a whole tone under one taking of the lock, a frame at a time as next_frame makes it.
template <class NextFrame>
static void append_tone(std::int32_t frames, NextFrame& next_frame, RawStream& st) {
    take_accumulator(st);
    if (st.restart_pad.exchange(false)) {
        for (std::int32_t pad = block_frames - frames; pad > 0; --pad) put_sample_frame(st, 0, 0);
    }
    for (std::int32_t i = 0; i < frames; ++i) {
        auto [left, right] = next_frame();
        put_sample_frame(st, float(left) / 32768.0f, float(right) / 32768.0f);
    }
    give_accumulator(st);
}

// A waiting tone holds the program until shortly before the sound ends, so that the next tone is
// appended in time to follow without a gap: 95 % of the time queued, less a quarter second.
static constexpr double wait_share = 0.95;
static constexpr std::int64_t wait_lead_ms = 250;

// Appends the tone, next_frame giving its frames, left and right, in turn, and holds the program
// until shortly before it ends.
template <class NextFrame> static void queue_tone_frames(std::int32_t frames, NextFrame next_frame) {
    RawStream* existing = tone_stream.load(std::memory_order_acquire);
    RawStream& st = existing ? *existing : create_tone_stream();
    std::int64_t before = std::max<std::int64_t>(
        0, std::int64_t(double(std::int64_t(queued_seconds(st) * 1000)) * wait_share) - wait_lead_ms);
    append_tone(frames, next_frame, st);
    st.fresh_samples.store(true);
    wake(housekeeping_wakeup);
    std::int64_t length = std::int64_t(frames) * 1000 / 44100;
    std::int64_t after = std::int64_t(double(length) * wait_share) - wait_lead_ms;
    if (after > 0) delay_seconds(double(after + before) / 1000.0);
}

void queue_tone_samples(ToneSamples tone) {
    std::size_t at = 0;
    const std::vector<std::int16_t>& samples = tone.samples;
    queue_tone_frames(tone.frames, [&samples, &at] {
        at += 2;
        return std::pair{samples[at - 2], samples[at - 1]};
    });
}

static double queued_seconds(const RawStream& st) {
    std::int32_t read = st.read_index.load();
    if (read == 0) return 0;
    std::int32_t write = st.write_index.load();
    std::int32_t waiting = (write - read + st.capacity) % st.capacity;
    waiting += std::int32_t(st.blocks_queued.load(std::memory_order_relaxed) -
                            st.blocks_done.load(std::memory_order_relaxed));
    return waiting * double(block_frames) / 44100.0;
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

// Learns which blocks the output has played and hands it the next block, if it has room.
static bool submit_block(RawStream& st) {
    std::int32_t read = st.read_index.load();
    if (read == st.write_index.load(std::memory_order_acquire)) return false;
    std::uint64_t done = output_blocks_done();
    st.blocks_done.store(done, std::memory_order_relaxed);
    if (st.blocks_queued.load(std::memory_order_relaxed) - done >= audio_queue_depth) return false;
    output_idle(false);
    if (!output_queue(st.ring[std::size_t(read)].get(), block_frames)) return false;
    st.ring[std::size_t(read)].reset(); // the output keeps its own copy
    st.blocks_queued.fetch_add(1, std::memory_order_relaxed);
    st.may_play = true;
    st.read_index.store(read + 1 > st.capacity ? 1 : read + 1);
    return true;
}

// A partial block is padded with silence and handed on this long after the last append.
static constexpr std::int64_t flush_after_ms = 20;

static void flush_tail(RawStream& st) {
    if (st.read_index.load() != st.write_index.load(std::memory_order_acquire)) return;
    if (st.fill.load(std::memory_order_relaxed) <= 0 ||
        ms_clock() <= st.last_append_ms.load() + flush_after_ms)
        return;
    if (st.accumulator_lock.test_and_set(std::memory_order_acquire)) return;
    if (st.fresh_samples.exchange(false)) {
        while (st.fill.load(std::memory_order_relaxed) != 0) put_frame(st, 0, 0);
        st.restart_pad.store(true);
    }
    st.accumulator_lock.clear(std::memory_order_release);
}

bool tones_waiting() {
    RawStream* stream = tone_stream.load(std::memory_order_acquire);
    if (!stream || stream->read_index.load() == 0) return false;
    return stream->read_index.load() != stream->write_index.load(std::memory_order_acquire) ||
           stream->fill.load(std::memory_order_relaxed) > 0;
}

bool audio_service() {
    RawStream* stream = tone_stream.load(std::memory_order_acquire);
    if (!stream || !audio_is_open()) return false;
    RawStream& st = *stream;
    if (st.read_index.load() == 0) return false;
    do flush_tail(st);
    while (submit_block(st));
    bool waiting = st.read_index.load() != st.write_index.load(std::memory_order_acquire) ||
                   st.fill.load(std::memory_order_relaxed) > 0;
    if (waiting) return true;
    if (!st.may_play) return false; // already seen stopped: no need to ask the output again
    if (output_playing()) return true;
    st.may_play = false;
    output_idle(true);
    return false;
}

void audio_open() {
    const FrontEnd& front = *the_front_end;
    AudioStatus status = front.audio_open ? front.audio_open() : AudioStatus::ready;
    if (status != AudioStatus::ready && front.silence_without_device) {
        if (front.audio_close) front.audio_close();
        output.silent = true;
        the_system->say("numbers: no sound device; playing without sound");
        status = AudioStatus::ready;
    }
    switch (status) {
    case AudioStatus::ready: output.opened = true; return;
    case AudioStatus::no_device:
        the_system->say("numbers: no audio device could be opened");
        system_end(exit_no_audio_device);
    case AudioStatus::no_context:
        the_system->say("numbers: no audio context could be created");
        system_end(exit_no_audio_context);
    }
}

void audio_close() {
    if (output.opened && !output.silent && the_front_end->audio_close) the_front_end->audio_close();
    output.opened = false;
}

void reset_tones() {
    delete tone_stream.exchange(nullptr);
    tone_made = {};
    output = AudioOutput();
}

ToneStreamView tone_stream_view() {
    ToneStreamView v;
    RawStream* stream = tone_stream.load(std::memory_order_acquire);
    if (!stream) return v;
    const RawStream& st = *stream;
    v.made = true;
    std::int32_t read = st.read_index.load();
    v.blocks_waiting = read == 0 ? 0 : (st.write_index.load() - read + st.capacity) % st.capacity;
    v.partial_bytes = st.fill.load();
    v.restart_pad = st.restart_pad.load();
    v.queued_seconds = queued_seconds(st);
    return v;
}
