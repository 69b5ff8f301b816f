// The desktop platform: a FreeGLUT window on X11, OpenAL for the tones, and POSIX for the files,
// faults and the end of the process.
#pragma once
#include "core/runtime/platform.h"

extern const Platform x11_platform;
