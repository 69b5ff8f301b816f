// The audio output over OpenAL: one source fed by a few buffers, the device paused while idle.
// Every call but openal_open runs on the housekeeping thread.
#pragma once
#include "core/seam/sound.h"

#include <cstdint>

// OpenAL's output, ending the game where no device opens (the window), or playing on in silence
// there (a terminal, plain lines).
extern const SoundOutput openal_sound;
extern const SoundOutput openal_sound_or_silence;
