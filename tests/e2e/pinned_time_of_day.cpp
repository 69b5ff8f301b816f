// Linked into a copy of the program (tests/CMakeLists.txt) with -Wl,--wrap on time_of_day, so that
// the game's draws call this instead. With NUMBERS_PINNED_CLOCK_TICK set, the first draw reads that
// tick of the day and each draw after it the next one, as if a tick passed between draws: the
// whole game dealt from the first key is then known. Without it, the clock as ever.
#include <cstdlib>

extern "C" float __real__Z11time_of_dayv();

extern "C" float __wrap__Z11time_of_dayv() {
    static const char* first_tick = std::getenv("NUMBERS_PINNED_CLOCK_TICK");
    static long draws = 0; // the program thread's alone, as the draws are
    if (!first_tick) return __real__Z11time_of_dayv();
    return float(double(std::strtol(first_tick, nullptr, 10) + draws++) / 18.2);
}
