// format_single over raw 32-bit patterns, against the C library's %.6e digits.
#include "console/number_text.h"
#include "fuzz_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

static std::string oracle(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", std::fabs(double(value)));
    std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 6);
    int e = std::atoi(buf + 9);
    std::string sign = std::signbit(value) ? "-" : " ";
    std::size_t last = digits.find_last_not_of('0');
    if (last == std::string::npos) return " 0";
    std::string sig = digits.substr(0, last + 1);
    int n = int(sig.size());
    if (e >= 7 || e - n < -8) {
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
        return sign + sig.substr(0, 1) + (n > 1 ? "." + sig.substr(1) : "") + exp;
    }
    std::snprintf(buf, sizeof buf, "% .*f", std::max(0, n - e - 1), double(value));
    std::string text = buf;
    if (text[1] == '0') text.erase(1, 1);
    text[0] = sign[0];
    return text;
}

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
