// The process-wide 24-bit linear congruential generator.
#pragma once
#include <cstdint>

constexpr std::uint32_t random_start_state = 327680;

void seed_random(double seed);
float next_random();
// The generator's 24-bit state, read and set (to replay a draw). Program thread only.
std::uint32_t random_value();
void set_random_value(std::uint32_t state);
// The start state again.
void reset_random();
