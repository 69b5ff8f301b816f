#include "core/console/tone_ring.h"

#include "core/console/silent_sound.h"
#include "core/runtime/clock.h"
#include "core/runtime/host_state.h"
#include "core/seam/sound.h"
#include "core/seam/system.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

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

// Where the blocks go: the output in use, or the silent one where the output in use did not open
// and chose to play on. Written at start-up before the housekeeping thread starts; then that thread
// alone.
struct AudioOutput {
    bool opened = false;
    const SoundOutput* sound = nullptr;
};
static AudioOutput output;

bool audio_is_open() { return output.opened; }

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

void tone_append_begin(std::int32_t frames) {
    RawStream* existing = tone_stream.load(std::memory_order_acquire);
    RawStream& st = existing ? *existing : create_tone_stream();
    take_accumulator(st);
    if (st.restart_pad.exchange(false)) {
        for (std::int32_t pad = block_frames - frames; pad > 0; --pad) put_sample_frame(st, 0, 0);
    }
}

void tone_append_mono(const std::int16_t* samples, std::int32_t count) {
    RawStream& st = *tone_stream.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < count; ++i) {
        float s = float(samples[i]) / 32768.0f;
        put_sample_frame(st, s, s);
    }
}

void tone_append_stereo(const std::int16_t* frames, std::int32_t count) {
    RawStream& st = *tone_stream.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < count; ++i)
        put_sample_frame(st, float(frames[2 * i]) / 32768.0f, float(frames[2 * i + 1]) / 32768.0f);
}

void tone_append_end() {
    RawStream& st = *tone_stream.load(std::memory_order_relaxed);
    give_accumulator(st);
    st.fresh_samples.store(true);
    wake(housekeeping_wakeup);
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

double tone_queued_seconds() {
    RawStream* stream = tone_stream.load(std::memory_order_acquire);
    return stream ? queued_seconds(*stream) : 0;
}

// Learns which blocks the output has played and hands it the next block, if it has room.
static bool submit_block(RawStream& st) {
    std::int32_t read = st.read_index.load();
    if (read == st.write_index.load(std::memory_order_acquire)) return false;
    std::uint64_t done = output.sound->played();
    st.blocks_done.store(done, std::memory_order_relaxed);
    if (st.blocks_queued.load(std::memory_order_relaxed) - done >= audio_queue_depth) return false;
    if (output.sound->idle) output.sound->idle(false);
    if (!output.sound->queue(st.ring[std::size_t(read)].get(), block_frames)) return false;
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
    if (st.fill.load(std::memory_order_relaxed) <= 0) return;
    if (st.accumulator_lock.test_and_set(std::memory_order_acquire)) return;
    // The quiet is judged holding the lock: judged before it, a whole append could come between
    // and its tail be padded at once, a gap inside one statement's tones.
    if (ms_clock() > st.last_append_ms.load() + flush_after_ms && st.fresh_samples.exchange(false)) {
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

// Hands on what waits and learns whether the output still plays. Apart from audio_service, so that
// its idle test stays a few loads with nothing kept on the stack.
[[gnu::noinline]] static bool service_stream(RawStream& st) {
    do flush_tail(st);
    while (submit_block(st));
    bool waiting = st.read_index.load() != st.write_index.load(std::memory_order_acquire) ||
                   st.fill.load(std::memory_order_relaxed) > 0;
    if (waiting) return true;
    if (!st.may_play) return false; // already seen stopped: no need to ask the output again
    if (output.sound->playing()) return true;
    st.may_play = false;
    if (output.sound->idle) output.sound->idle(true);
    return false;
}

bool audio_service() {
    RawStream* stream = tone_stream.load(std::memory_order_acquire);
    if (!stream || !audio_is_open()) return false;
    RawStream& st = *stream;
    if (st.read_index.load() == 0) return false;
    // Idle: nothing to flush or hand over, and the output already seen stopped.
    if (!st.may_play && st.read_index.load() == st.write_index.load(std::memory_order_acquire) &&
        st.fill.load(std::memory_order_relaxed) <= 0)
        return false;
    return service_stream(st);
}

void audio_open() {
    const SoundOutput& sound = the_sound ? *the_sound : silent_sound;
    AudioStatus status = sound.open ? sound.open() : AudioStatus::ready;
    output.sound = &sound;
    if (status != AudioStatus::ready && sound.silent_without_device) {
        if (sound.close) sound.close();
        output.sound = &silent_sound;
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
    if (output.opened && output.sound->close) output.sound->close();
    output.opened = false;
}

void reset_tone_ring() {
    delete tone_stream.exchange(nullptr);
    output = AudioOutput();
    reset_silent_sound();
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
