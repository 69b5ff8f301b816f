// The process-wide 24-bit linear congruential generator.
#pragma once
#include <cstdint>

extern std::uint32_t random_state;
constexpr std::uint32_t random_start_state = 327680;

void seed_random(double seed);
float next_random();
// The start state again.
void reset_random();
