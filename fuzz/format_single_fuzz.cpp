// format_single over raw 32-bit patterns: every text reads back as its value and has the game's form.
#include "core/console/number_text.h"
#include "fuzz_support.h"
#include "number_text_properties.h"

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
    if (!number_text_fault(value, text).empty()) fuzz::finding("format_single's text breaks a property");
    return 0;
}
