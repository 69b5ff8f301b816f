// The core's silent sound output (silent_sound, declared in the seam): plays nothing, each block
// taken as long as a device would take to play it.
#pragma once

void reset_silent_sound();
