// The printed text of a single-precision number.
#pragma once
#include <string>

// A sign position (space or "-"), at most seven significant digits, no trailing zeros, no zero before
// the point, scientific notation only for very large or very small magnitudes.
std::string format_single(float value);
