// Triangle-wave tones streamed to the platform's audio output in 16384-byte blocks.
#pragma once
#include "core/seam/front_end.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int sample_rate = audio_sample_rate;
constexpr int block_bytes = 16384;
constexpr int block_frames = block_bytes / 4;
// Slots 1 to capacity, one always free: 32 blocks (about 3 s of sound) wait at most. A block that
// finds the ring full is dropped, so however fast keys come the sound stays within seconds of the
// game and the memory it holds stays flat.
constexpr int ring_capacity = 33;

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

struct ToneSamples {
    std::vector<std::int16_t> samples; // interleaved stereo
    std::int32_t frames = 0;
};

// Made by the first tone on the program thread and read by the housekeeping thread; never closed.
extern std::atomic<RawStream*> tone_stream;

void play_tone(double frequency, double ticks);
ToneSamples synthesize_tone(double frequency, double seconds);
// Appends the tone and holds the program until shortly before it ends.
void queue_tone_samples(ToneSamples samples);
// Appends a whole tone under one taking of the lock.
void append_tone(const ToneSamples& tone, RawStream& stream);
double queued_seconds(const RawStream& stream);
void delay_seconds(double seconds);

// True when the stream holds samples the output has not been given yet.
bool tones_waiting();
// Opens the platform's output; a failure is reported in one line and ends the process.
void audio_open();
// Flushes the last partial block and queues completed ones. True while the stream holds or plays
// anything: the caller comes back within 16 ms then. False when all is played; the device is then
// paused until the next block.
bool audio_service();
void audio_close();
bool audio_is_open();

// Drops the tone stream; for tests.
void reset_tones();
