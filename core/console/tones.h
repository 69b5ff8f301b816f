// Triangle-wave tones streamed to the sound output in 16384-byte blocks: the pacing that holds the
// program while a tone plays (here), the wave (tone_wave.h), the stream (tone_ring.h).
#pragma once
#include "core/console/tone_ring.h"
#include "core/console/tone_wave.h"

void play_tone(double frequency, double ticks);
// Appends the tone and holds the program until shortly before it ends.
void queue_tone_samples(ToneSamples samples);
void delay_seconds(double seconds);

// Drops the tone stream and the output chosen; for tests.
void reset_tones();
