#include "core/console/tone_wave.h"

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
