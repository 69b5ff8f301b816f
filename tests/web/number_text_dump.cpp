// Prints the number text of 900,000 values, one a line: random bit patterns, whole numbers, and
// sevenths. Built natively and for WebAssembly, the two outputs must be the same bytes: the
// browser's standard library formats floating point through another path.
#include "core/console/number_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
    std::uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        float f = 0;
        std::memcpy(&f, &x, sizeof f);
        std::puts(format_single(f).c_str());
        std::puts(format_single(float(i)).c_str());
        std::puts(format_single(float(i) / 7.0f).c_str());
    }
    return 0;
}
