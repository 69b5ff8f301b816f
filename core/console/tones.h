// Triangle-wave tones streamed to the platform's audio output in 16384-byte blocks.
#pragma once
#include "core/seam/front_end.h"

#include <cstdint>
#include <vector>

constexpr int sample_rate = audio_sample_rate;
constexpr int block_bytes = 16384;
constexpr int block_frames = block_bytes / 4;
// Slots 1 to capacity, one always free: 32 blocks (about 3 s of sound) wait at most. A block that
// finds the ring full is dropped, so however fast keys come the sound stays within seconds of the
// game and the memory it holds stays flat.
constexpr int ring_capacity = 33;

struct ToneSamples {
    std::vector<std::int16_t> samples; // interleaved stereo
    std::int32_t frames = 0;
};

void play_tone(double frequency, double ticks);
ToneSamples synthesize_tone(double frequency, double seconds);
// Appends the tone and holds the program until shortly before it ends.
void queue_tone_samples(ToneSamples samples);
void delay_seconds(double seconds);

// What the tone stream holds now, for the program's own tests and tools: whether a tone has made
// it, completed blocks not yet given to the output, bytes of the block being filled, whether the
// next tone starts a fresh padded block, and seconds of sound given to the output or waiting.
struct ToneStreamView {
    bool made = false;
    int blocks_waiting = 0;
    int partial_bytes = 0;
    bool restart_pad = false;
    double queued_seconds = 0;
};
ToneStreamView tone_stream_view();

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
