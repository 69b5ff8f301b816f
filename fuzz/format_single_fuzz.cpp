// format_single over raw 32-bit patterns, against the C library's %.6e digits.
#include "core/console/number_text.h"
#include "fuzz_support.h"
#include "number_text_oracle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t bits;
    std::memcpy(&bits, data, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    std::string text = format_single(value);
    if (!std::isfinite(value)) return 0;
    if (text != oracle(value)) fuzz::finding("format_single differs from the oracle");
    if (text.size() < 2 || text.size() > 13) fuzz::finding("text length");
    return 0;
}
