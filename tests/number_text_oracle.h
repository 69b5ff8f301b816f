// The printed text of a float worked out independently: the C library's %.6e gives the seven
// digits and the exponent, and the placement rule is applied to them from its description.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string oracle(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", std::fabs(double(value)));
    std::string mantissa = std::string(1, buf[0]) + std::string(buf + 2, 6);
    int e = std::atoi(buf + 9);
    std::string sign = std::signbit(value) ? "-" : " ";
    std::size_t n = mantissa.find_last_not_of('0');
    if (n == std::string::npos) return " 0";
    std::string sig = mantissa.substr(0, n + 1);
    int digits = int(sig.size());
    if (e >= 7 || e - digits < -8) {
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
        return sign + sig.substr(0, 1) + (digits > 1 ? "." + sig.substr(1) : "") + exp;
    }
    int d = std::max(0, digits - e - 1);
    std::snprintf(buf, sizeof buf, "% .*f", d, double(value));
    std::string text = buf;
    if (text[1] == '0') text.erase(1, 1);
    text[0] = sign[0];
    return text;
}
