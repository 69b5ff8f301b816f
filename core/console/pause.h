// The game's pause: a number of seconds, or until a key; 0 waits for a key alone.
#pragma once
#include <cstdint>

void sleep_or_key(std::int32_t seconds);
