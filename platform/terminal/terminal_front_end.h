// The game in the terminal it was started from: the page as text cells, keys as the terminal sends
// them, boxes drawn over the page. Its system is POSIX's.
#pragma once
#include "core/seam/front_end.h"

extern const FrontEnd terminal_front_end;
