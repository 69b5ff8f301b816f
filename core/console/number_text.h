// The printed text of a single-precision number.
#pragma once
#include <string>

// A sign position (space or "-"), at most seven significant digits, no trailing zeros, no zero before
// the point, scientific notation only for very large or very small magnitudes.
std::string format_single(float value);

// The seven significant digits of a finite magnitude above zero and its decimal exponent, rounded
// to the nearest on the exact value, ties to even: what "%.6e" prints. Exact integer arithmetic, for
// a standard library without floating-point to_chars (the browser's); format_single takes it where
// to_chars exists too when built with NUMBERS_NO_FLOAT_TO_CHARS, as its tests do.
struct SevenDigits {
    char digits[7];
    int exponent;
};
SevenDigits seven_digits(float magnitude);
