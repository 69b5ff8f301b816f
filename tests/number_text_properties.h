// What any printed number must be, checked from the text alone: it reads back as the value to
// seven significant digits, it is written in fixed notation exactly when that needs at most seven
// digits before and seven after the point, and its form is the game's (sign position, no leading
// or trailing zero). The C library's correctly rounded conversions are the yardstick.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Empty when the text is right for the value, else what is wrong with it.
inline std::string number_text_fault(float value, const std::string& text) {
    if (text.size() < 2 || text.size() > 13) return "length";
    if (text[0] != (std::signbit(value) && value != 0 ? '-' : ' ')) return "sign position";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", double(value));
    double rounded = std::strtod(buf, nullptr); // the value to seven significant digits
    if (rounded == 0) return text == " 0" ? "" : "zero";
    char* end = nullptr;
    double read = std::strtod(text.c_str(), &end);
    if (*end != 0) return "not a number";
    if (read != rounded) return "reads back as another value";
    // Fixed notation holds the value exactly when seven places after the point keep it and it
    // has at most seven digits before the point.
    std::snprintf(buf, sizeof buf, "%.7f", rounded);
    bool fits_fixed = std::fabs(rounded) < 1e7 && std::strtod(buf, nullptr) == rounded;
    bool exponent = text.find('E') != std::string::npos;
    if (exponent == fits_fixed) return exponent ? "exponent where fixed fits" : "fixed where it does not fit";
    std::size_t point = text.find('.');
    if (exponent) {
        std::size_t e = text.find('E');
        if (point != std::string::npos && text[e - 1] == '0') return "trailing zero";
        if (text.size() - e != 4) return "exponent digits";
    } else if (point != std::string::npos) {
        if (text.back() == '0') return "trailing zero";
        if (point == 2 && text[1] == '0') return "leading zero";
    }
    return "";
}
