#include "core/console/random.h"

#include "core/runtime/host_state.h"

#include <cstring>

// The generator. Program thread only.
struct Random {
    std::uint32_t state = random_start_state;
};
static Random random_generator;

std::uint32_t random_value() { return random_generator.state; }
void set_random_value(std::uint32_t state) { random_generator.state = state; }

void seed_random(double seed) {
    if (error_pending()) return;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits); // std::bit_cast, which not every standard library has yet
    auto h = std::uint32_t(bits >> 32);
    std::uint32_t x = h ^ (h >> 16);
    // Only bits 8-23 take the seed; the low byte keeps running through its own cycle.
    random_generator.state = ((x & 0xFFFFu) << 8) | (random_generator.state & 0xFFu);
}

void reset_random() { random_generator = Random(); }

float next_random() {
    if (error_pending()) return 0;
    random_generator.state = (random_generator.state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return float(random_generator.state) / 16777216.0f;
}
