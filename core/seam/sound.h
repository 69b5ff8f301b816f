// The sound half of the seam: where the tone stream's blocks go. Chosen apart from the front end
// (a front end's entry names one): OpenAL's (platform/openal), the page's, or the core's silent
// one, which takes blocks at a device's pace and plays nothing. A field an output does not need is
// null.
#pragma once
#include <cstdint>

// no_device: no output could be opened; no_context: one opened but could not be made ready to play.
enum class AudioStatus { ready, no_device, no_context };
// The audio output's rate: every block is 16-bit stereo frames at this many a second.
constexpr int audio_sample_rate = 44100;
// Blocks handed to the audio output and not yet played through: at most this many.
constexpr int audio_queue_depth = 4;

// open runs on the first thread at start-up, before the loops start; every other call on the
// housekeeping loop only.
struct SoundOutput {
    // Null: always ready. Where it fails the core says why in one line and ends with the status,
    // unless silent_without_device.
    AudioStatus (*open)() = nullptr;
    // Blocks of interleaved 16-bit stereo at audio_sample_rate, copied when queued; at most
    // audio_queue_depth wait or play at once. False when no room.
    bool (*queue)(const std::int16_t* frames, int count) = nullptr;
    // Blocks played through since open.
    std::uint64_t (*played)() = nullptr;
    bool (*playing)() = nullptr;
    // Nothing will play for a while (true) or a block follows (false): the output may sleep.
    // Null: nothing to put to sleep.
    void (*idle)(bool idle) = nullptr;
    // Null: nothing to close.
    void (*close)() = nullptr;
    // Where open fails: true plays on without sound (the core's silent output takes the blocks at a
    // device's pace, and that is said once); false ends with exit_no_audio_device or
    // exit_no_audio_context.
    bool silent_without_device = false;
};

// The core's own output where no device is wanted or none opened: plays nothing, at a device's pace.
extern const SoundOutput silent_sound;

// The output in use (null: the silent one). Written once by main (a test: its fixture) before the
// host starts; read at start-up and by the housekeeping loop.
extern const SoundOutput* the_sound;
