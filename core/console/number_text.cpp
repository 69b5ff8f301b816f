#include "core/console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

std::string format_single(float value) {
    double v = value;
    bool negative = std::signbit(v);
    char sign = negative ? '-' : ' ';
    if (std::isnan(v)) return " NaN";
    if (std::isinf(v)) return std::string(1, sign) + "Inf";

    // Seven significant digits to the nearest: "d.dddddde[+-]xx".
    char digits[7];
    int exponent = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L && !defined(NUMBERS_NO_FLOAT_TO_CHARS)
    char sci[32];
    auto result = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 6);
    digits[0] = sci[0];
    for (int i = 0; i < 6; ++i) digits[i + 1] = sci[2 + i];
    std::from_chars(sci + (sci[9] == '+' ? 10 : 9), result.ptr, exponent);
#else
    if (v == 0) return " 0";
    SevenDigits seven = seven_digits(std::fabs(value));
    std::memcpy(digits, seven.digits, sizeof digits);
    exponent = seven.exponent;
#endif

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

namespace {

// A non-negative integer of up to 320 bits, least significant 32 bits first: enough for a float's
// exact value over a power of ten (at most 2^24 * 10^51 or 2^149 * 10).
struct Wide {
    std::uint32_t limb[10] = {};
};

void multiply(Wide& w, std::uint32_t by) {
    std::uint64_t carry = 0;
    for (std::uint32_t& l : w.limb) {
        carry += std::uint64_t(l) * by;
        l = std::uint32_t(carry);
        carry >>= 32;
    }
}

void shift_left(Wide& w, int bits) {
    for (; bits >= 32; bits -= 32) {
        for (int i = 9; i > 0; --i) w.limb[i] = w.limb[i - 1];
        w.limb[0] = 0;
    }
    if (bits == 0) return;
    for (int i = 9; i > 0; --i) w.limb[i] = (w.limb[i] << bits) | (w.limb[i - 1] >> (32 - bits));
    w.limb[0] <<= bits;
}

int compare(const Wide& a, const Wide& b) {
    for (int i = 9; i >= 0; --i)
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

void subtract(Wide& a, const Wide& b) {
    std::int64_t borrow = 0;
    for (int i = 0; i < 10; ++i) {
        std::int64_t d = std::int64_t(a.limb[i]) - b.limb[i] - borrow;
        borrow = d < 0;
        a.limb[i] = std::uint32_t(d);
    }
}

// n / d as a quotient below 2^28 (a guess of the exponent off by one still fits); n keeps the rest.
std::uint32_t divide(Wide& n, const Wide& d) {
    std::uint32_t q = 0;
    for (int bit = 27; bit >= 0; --bit) {
        Wide part = d;
        shift_left(part, bit);
        if (compare(n, part) >= 0) {
            subtract(n, part);
            q |= std::uint32_t(1) << bit;
        }
    }
    return q;
}

} // namespace

SevenDigits seven_digits(float magnitude) {
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    std::uint32_t field = (bits >> 23) & 0xFF;
    std::uint32_t mantissa = (bits & 0x7FFFFF) | (field ? 0x800000u : 0);
    int two = (field ? int(field) : 1) - 150; // magnitude = mantissa * 2^two
    int exponent = int(std::floor(std::log10(double(magnitude))));
    for (;;) {
        // q = magnitude / 10^(exponent - 6), in [10^6, 10^7) when the exponent is right.
        int ten = exponent - 6;
        Wide n, d;
        n.limb[0] = mantissa;
        d.limb[0] = 1;
        if (two > 0) shift_left(n, two);
        if (two < 0) shift_left(d, -two);
        for (int i = 0; i < -ten; ++i) multiply(n, 10);
        for (int i = 0; i < ten; ++i) multiply(d, 10);
        std::uint32_t q = divide(n, d);
        if (q >= 10000000) {
            ++exponent;
            continue;
        }
        if (q < 1000000) {
            --exponent;
            continue;
        }
        shift_left(n, 1); // twice the rest against the divisor: past half, or half and q odd, rounds up
        int half = compare(n, d);
        if (half > 0 || (half == 0 && (q & 1))) ++q;
        if (q == 10000000) {
            q = 1000000;
            ++exponent;
        }
        SevenDigits out{};
        for (int i = 6; i >= 0; --i, q /= 10) out.digits[i] = char('0' + q % 10);
        out.exponent = exponent;
        return out;
    }
}
