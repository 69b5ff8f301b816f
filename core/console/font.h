// The 8 x 16 code page 437 glyphs, the Unicode characters they show, and the 16-colour text palette:
// the core's own data, which every front end reads from the seam's facts.
#pragma once
#include "core/seam/facts.h"
