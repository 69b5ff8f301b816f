// Triangle-wave tones streamed to OpenAL in 16384-byte blocks.
#pragma once
#include <AL/al.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int sample_rate = 44100;
constexpr int block_bytes = 16384;
constexpr int block_frames = block_bytes / 4;
constexpr int ring_capacity = 65536;
constexpr int stream_buffers = 4;

using Block = std::unique_ptr<std::int16_t[]>; // interleaved left, right

// The program thread appends samples (play_tone); the housekeeping thread flushes the last partial
// block and hands completed blocks to OpenAL (audio_service). The accumulator is shared under
// accumulator_lock, a flag lock both sides take only for a few frames; the ring is a single-writer
// (program thread: write_index) single-reader (housekeeping thread: read_index) queue, each index
// published with release and read with acquire, so neither touches a slot the other owns.
struct RawStream {
    std::atomic_flag accumulator_lock = ATOMIC_FLAG_INIT;
    Block accumulator;                 // under accumulator_lock
    std::atomic<std::int32_t> fill{0}; // bytes of the accumulator in use; under accumulator_lock
    std::vector<Block> ring;           // slots 1 to capacity; slot 0 unused
    std::int32_t capacity = ring_capacity;
    std::atomic<std::int32_t> read_index{0};  // housekeeping thread (0: nothing submitted yet)
    std::atomic<std::int32_t> write_index{1}; // program thread
    // The next tone starts a fresh block, padded at its front so that it ends a block. Set when the
    // stream is made and by each flush (housekeeping thread); taken by the next tone (program thread).
    std::atomic<bool> restart_pad{true};
    // Samples were appended since the last flush. Program thread sets (and wakes the housekeeping
    // thread), housekeeping thread takes.
    std::atomic<bool> fresh_samples{false};
    // When the program thread last appended: the flush waits 20 ms after it, so that the tones of
    // one statement run together into one block instead of each being padded.
    std::atomic<std::int64_t> last_append_ms{0};
    // OpenAL's names; housekeeping thread only after the stream is made.
    ALuint source = 0;
    ALuint buffers[stream_buffers] = {};
    // 0 unused, 1 queued, 2 played; written by the housekeeping thread, read by queued_seconds too.
    std::atomic<std::uint8_t> buffer_state[stream_buffers] = {};
    std::int32_t buffer_block[stream_buffers] = {};
    // A block was queued since the source was last seen stopped. Housekeeping thread only.
    bool may_play = false;
};

struct ToneSamples {
    std::vector<std::int16_t> samples; // interleaved stereo
    std::int32_t frames = 0;
};

// Made by the first tone on the program thread and read by the housekeeping thread; never closed.
extern std::atomic<RawStream*> tone_stream;

void play_tone(double frequency, double ticks);
ToneSamples synthesize_tone(double frequency, double seconds, double volume);
void queue_tone_samples(ToneSamples samples, bool wait);
void append_frame(float left, float right, RawStream& stream, bool mono);
double queued_seconds(const RawStream& stream);
void delay_seconds(double seconds);

// True when the stream holds samples OpenAL has not been given yet.
bool tones_waiting();
void audio_open();
// Flushes the last partial block and queues completed ones. True while the stream holds or plays
// anything: the caller comes back within 16 ms then. False when all is played; the device is then
// paused until the next block.
bool audio_service();
void audio_close();
bool audio_is_open();

// Game tests listen to the tones instead of synthesizing them; null in the program.
extern void (*tone_probe)(double frequency, double ticks);

// Drops the tone stream; for tests.
void reset_tones();
