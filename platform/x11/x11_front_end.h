// The desktop's front end: a FreeGLUT window on X11 and OpenAL for the tones. Its system is POSIX's.
#pragma once
#include "core/seam/front_end.h"

extern const FrontEnd x11_front_end;
