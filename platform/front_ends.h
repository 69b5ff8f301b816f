// The front ends this build offers, the default first: each folder under platform/ that has one
// gives an entry, and the build lists them (platform/CMakeLists.txt, NUMBERS_FRONT_ENDS).
#pragma once
#include "core/seam/front_end.h"

extern const FrontEndEntry* const front_ends[];
extern const int front_end_count;
