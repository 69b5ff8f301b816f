// The game in the terminal it was started from: the page as text cells, keys as the terminal sends
// them, boxes drawn over the page.
#pragma once
#include "core/runtime/platform.h"

extern const Platform terminal_platform;
