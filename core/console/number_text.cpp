#include "core/console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string format_single(float value) {
    double v = value;
    bool negative = std::signbit(v);
    char sign = negative ? '-' : ' ';
    if (std::isnan(v)) return " NaN";
    if (std::isinf(v)) return std::string(1, sign) + "Inf";

    // Seven significant digits to the nearest: "d.dddddde[+-]xx".
    char sci[32];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    auto result = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 6);
#else
    // A standard library without floating-point to_chars: the C library rounds the same way.
    struct {
        char* ptr;
    } result{sci + std::snprintf(sci, sizeof sci, "%.6e", std::fabs(v))};
#endif
    char digits[7];
    digits[0] = sci[0];
    for (int i = 0; i < 6; ++i) digits[i + 1] = sci[2 + i];
    int exponent = 0;
    std::from_chars(sci + (sci[9] == '+' ? 10 : 9), result.ptr, exponent);

    int n = 7;
    while (n > 0 && digits[n - 1] == '0') --n;
    if (n == 0) return " 0";

    std::string text(1, sign);
    if (exponent >= 7 || exponent - n < -8) {
        text += digits[0];
        if (n > 1) {
            text += '.';
            text.append(digits + 1, std::size_t(n - 1));
        }
        text += 'E';
        text += exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude > 99) text += char('0' + magnitude / 100);
        text += char('0' + magnitude / 10 % 10);
        text += char('0' + magnitude % 10);
        return text;
    }
    // Fixed notation shows the same digits placed around the point, without a leading zero.
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i) text += i < n ? digits[i] : '0';
        if (n > exponent + 1) {
            text += '.';
            text.append(digits + exponent + 1, std::size_t(n - exponent - 1));
        }
    } else {
        text += '.';
        text.append(std::size_t(-exponent - 1), '0');
        text.append(digits, std::size_t(n));
    }
    return text;
}
