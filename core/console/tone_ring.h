// The tone stream: the blocks the program thread fills and the housekeeping thread hands to the
// sound output in use (the_sound, or the silent one where it did not open).
#pragma once
#include "core/seam/sound.h"

#include <cstdint>

constexpr int sample_rate = audio_sample_rate;
constexpr int block_bytes = 16384;
constexpr int block_frames = block_bytes / 4;
// Slots 1 to capacity, one always free: 32 blocks (about 3 s of sound) wait at most. A block that
// finds the ring full is dropped, so however fast keys come the sound stays within seconds of the
// game and the memory it holds stays flat.
constexpr int ring_capacity = 33;

// Appends one tone of frames frames under one taking of the stream's lock: begin (which pads the
// front of a fresh block so that the tone ends one), its samples in as many runs as the caller
// likes, end (which wakes the housekeeping). Program thread only.
void tone_append_begin(std::int32_t frames);
void tone_append_mono(const std::int16_t* samples, std::int32_t count);
void tone_append_stereo(const std::int16_t* frames, std::int32_t count);
void tone_append_end();
// Seconds of sound given to the output or waiting for it.
double tone_queued_seconds();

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
// Opens the output in use (the_sound); a failure is reported in one line and ends the process.
void audio_open();
// Flushes the last partial block and queues completed ones. True while the stream holds or plays
// anything: the caller comes back within 16 ms then. False when all is played; the device is then
// paused until the next block.
bool audio_service();
void audio_close();
bool audio_is_open();

// Drops the stream and the output chosen (within reset_tones).
void reset_tone_ring();
