// The front ends this build offers, the default first: each folder under platform/ that has one
// gives an entry, and the build lists them (platform/CMakeLists.txt, NUMBERS_FRONT_ENDS).
#pragma once
#include "core/seam/front_end.h"

extern const FrontEndEntry* const front_ends[];
extern const int front_end_count;
// Whether the program reads a command line: not in the page, which has none (the program there
// plays with its one front end, and the texts for --help and the refusals stay out of it). The
// build says which (platform/CMakeLists.txt).
constexpr bool command_line_read = NUMBERS_COMMAND_LINE_READ;
