// The audio output over OpenAL: one source fed by a few buffers, the device paused while idle.
// Every call but openal_open runs on the housekeeping thread.
#pragma once
#include "core/seam/front_end.h"

#include <cstdint>

AudioStatus openal_open();
bool openal_queue(const std::int16_t* frames, int count);
std::uint64_t openal_blocks_done();
bool openal_playing();
void openal_idle(bool idle);
void openal_close();
