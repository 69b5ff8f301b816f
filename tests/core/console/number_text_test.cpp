/*
 * Checks how format_single writes a float as text, and the seven_digits step that yields its
 * decimal digits and exponent. Hand-worked tables fix the exact texts, while the wide sweeps over
 * random bits and powers of ten lean on number_text_fault, which returns an empty string when a
 * text is acceptable. Whole numbers and digits are compared with what snprintf prints. The random
 * generators have fixed seeds, so a failing value turns up again on the next run.
 */
#include "core/console/number_text.h"
#include "number_text_properties.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(NumberText, TableOfValues) {
    struct Case {
        float value;
        const char* text;
    };
    // The first character is the sign's place: a minus, or a blank for zero and above, negative
    // zero included. Fixed notation gives way to an exponent when it would need more than seven
    // places: 1e-7 fits as .0000001, but 1.5e-7 would be .00000015, eight places, and so becomes
    // 1.5E-07.
    const Case cases[] = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {1.0f, " 1"},
        {15.0f, " 15"},
        {100.0f, " 100"},
        {150.0f, " 150"},
        {-3.0f, "-3"},
        {-150.0f, "-150"},
        {0.5f, " .5"},
        {-0.5f, "-.5"},
        {2.5f, " 2.5"},
        {12.75f, " 12.75"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        {0.1f, " .1"},
        {1000000.0f, " 1000000"},
        {9999999.0f, " 9999999"},
        {10000000.0f, " 1E+07"},
        {12345678.0f, " 1.234568E+07"},
        {0.001f, " .001"},
        {1.5e-5f, " .000015"},
        {1e-7f, " .0000001"},
        {1e-8f, " 1E-08"},
        {-1e-10f, "-1E-10"},
        {3.4e38f, " 3.4E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        {-5.0f, "-5"},
        {12.0f, " 12"},
        // The edges of fixed notation, worked by hand from seven significant digits: at most
        // seven places after the point and seven digits before it.
        {0.1234567f, " .1234567"},
        {0.01234567f, " 1.234567E-02"}, // fixed would need eight places
        {0.0000012f, " .0000012"},
        {1.5e-7f, " 1.5E-07"},
        {1.2e-7f, " 1.2E-07"},
        {123.4567f, " 123.4567"},
        {1234567.25f, " 1234567"}, // the eighth digit rounds away
        {-1234567.0f, "-1234567"},
        {8388607.5f, " 8388608"}, // an eighth digit of 5 rounds the seventh up
        {16777216.0f, " 1.677722E+07"},
        {0.3f, " .3"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_single(c.value), c.text) << c.value;
}

TEST(NumberText, InfinityAndNaNAreShortReadableTexts) {
    EXPECT_EQ(format_single(std::numeric_limits<float>::infinity()), " Inf");
    EXPECT_EQ(format_single(-std::numeric_limits<float>::infinity()), "-Inf");
    EXPECT_EQ(format_single(std::numeric_limits<float>::quiet_NaN()), " NaN");
}

void check_properties(float value) {
    std::string text = format_single(value);
    // A failed ASSERT leaves only this helper, not the loop that called it, so one run can report
    // many bad values. The bits are printed because nearby floats can share the same text.
    ASSERT_EQ(number_text_fault(value, text), "")
        << text << " for bits " << std::hex << std::bit_cast<std::uint32_t>(value);
}

TEST(NumberText, PropertiesHoldOnRandomBitPatterns) {
    std::mt19937 random(12345);
    for (int i = 0; i < 2000000; ++i) {
        float value = std::bit_cast<float>(std::uint32_t(random()));
        // Infinities and NaNs have texts of their own, tested above, that do not follow the rules
        // for numbers.
        if (std::isnan(value) || std::isinf(value)) continue;
        check_properties(value);
    }
}

TEST(NumberText, WholeNumbersOfUpToSevenDigitsPrintAsThemselves) {
    // A float holds every integer up to 16777216 exactly, so float(i) loses nothing here. The last
    // round is the first number with eight digits, where the exponent takes over.
    for (int i = 0; i <= 10000000; ++i) {
        float value = float(i);
        if (i < 10000000) {
            char expected[16];
            std::snprintf(expected, sizeof expected, " %d", i);
            ASSERT_EQ(format_single(value), expected);
        } else {
            ASSERT_EQ(format_single(value), " 1E+07");
        }
    }
}

TEST(NumberText, PropertiesHoldAroundPowersOfTen) {
    for (int e = -45; e <= 38; ++e) {
        float p = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        float value = p;
        // Starts 50 floats below the power and checks 100 in a row, so the power itself and 49
        // floats above it are covered. Near the smallest powers the walk down stops at zero, which
        // is then checked as well, with both signs.
        for (int step = 0; step < 50; ++step) value = std::nextafter(value, 0.0f);
        for (int step = 0; step < 100; ++step) {
            check_properties(value);
            check_properties(-value);
            value = std::nextafter(value, std::numeric_limits<float>::infinity());
        }
    }
}

TEST(NumberText, NeverATrailingZeroAfterThePointNorALeadingZero) {
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        float value = std::bit_cast<float>(std::uint32_t(random()));
        if (!std::isfinite(value)) continue;
        std::string text = format_single(value);
        ASSERT_GE(text.size(), 2u);
        // The longest text is sign, digit, point, six digits and a four-character exponent, as in
        // -1.234568E+07: 13 characters. The shortest is a sign place and one digit.
        ASSERT_LE(text.size(), 13u);
        std::size_t point = text.find('.');
        // Texts with an exponent are left out because they may rightly end in 0, as 1E+10 does; so
        // may whole numbers, which have no point.
        if (point != std::string::npos && text.find('E') == std::string::npos) {
            ASSERT_NE(text.back(), '0') << text;
            if (point == 2) {
                ASSERT_NE(text[1], '0') << text; // no lone zero before the point
            }
        }
    }
}

// The exact digits (the browser's way, without floating-point to_chars) against the library's
// "%.6e" rounding: around every power of ten, at every tie a float can hold (an integer of eight
// significant digits ending in 5), at the range's ends, and over random bit patterns.
TEST(NumberText, SevenDigitsAreTheLibrarysRounding) {
    auto expect_same = [](float f) {
        char sci[32];
        std::snprintf(sci, sizeof sci, "%.6e", double(f));
        SevenDigits seven = seven_digits(f);
        std::string digits(seven.digits, 7);
        // In 1.234568e+07 the first digit is at index 0, the point at 1, six digits from 2, the e
        // at 8 and the signed exponent from 9, which atoi reads as 7.
        ASSERT_EQ(digits, std::string(1, sci[0]) + std::string(sci + 2, 6)) << sci;
        ASSERT_EQ(seven.exponent, std::atoi(sci + 9)) << sci;
    };
    for (int p = -45; p <= 38; ++p) {
        float f = float(std::pow(10.0, p));
        // The walk down ends early if it reaches zero, and the walk up ends at infinity. Zero
        // itself is skipped, as only positive values are compared.
        for (int step = 0; step < 40 && std::isfinite(f) && f > 0; ++step) f = std::nextafter(f, 0.0f);
        for (int step = 0; step < 80 && std::isfinite(f); ++step, f = std::nextafter(f, INFINITY))
            if (f > 0) expect_same(f);
    }
    // 10000005 lies exactly halfway between 1.000000e+07 and 1.000001e+07, so both sides must
    // break the tie the same way.
    for (std::uint32_t n = 10000005; n < 16777216; n += 10) expect_same(float(n)); // ties, all exact
    // Two of these literals are not held as written: 9999999.5f becomes 10000000, and 999999.95f
    // becomes 999999.9375, whose seven digits are all nines.
    for (float f : {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                    std::numeric_limits<float>::max(), 0.5f, 1.0f, 9999999.5f, 999999.95f})
        expect_same(f);
    std::mt19937 random(7);
    for (int i = 0; i < 300000; ++i) {
        // Clearing the top bit makes the value non-negative.
        std::uint32_t bits = random() & 0x7FFFFFFF;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f) && f > 0) expect_same(f);
    }
}

} // namespace
