// The triangle wave a tone is made of, and how many of its frames a tone keeps.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The triangle a tone is made of, a sample at a time: it starts at 0 rising, with a peak of full
// volume, and reflects off the top and the bottom.
struct TriangleWave {
    double value = 0.0;
    double step = 0.0;
    bool rising = true;
};

// Inlined into each loop that runs the wave: a call a sample cost a third of a tone's making.
[[gnu::always_inline]] inline std::int16_t next_sample(TriangleWave& wave) {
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

inline ToneShape tone_shape(double frequency, double seconds) {
    double exact = 44100.0 * seconds;
    ToneShape shape;
    shape.made = std::max<std::int64_t>(1, std::int64_t(exact));
    shape.wave.step = exact != 0 ? (4.0 * frequency * seconds) / exact : 0.0;
    return shape;
}

// Runs the wave over the frames made, handing each sample to keep(i, s); returns the frames kept.
template <class Keep> std::int32_t run_wave(TriangleWave wave, std::int64_t made, Keep keep) {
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

struct ToneSamples {
    std::vector<std::int16_t> samples; // interleaved stereo
    std::int32_t frames = 0;
};
// A tone's frames as it is played, for the program's tests and tools.
ToneSamples synthesize_tone(double frequency, double seconds);
