#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/comma_locale.h"
#include "window/cell_presentation.h"

namespace kalimora {
namespace {

// --- FormatValue -------------------------------------------------------------

struct FormatCase {
    double value;
    std::string text;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << std::hexfloat << c.value << " -> \"" << c.text << '"'; }

class FormatValueTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatValueTest, WritesSevenDecimalsWithAPoint) { EXPECT_EQ(FormatValue(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, FormatValueTest,
    ::testing::Values(
        // Plain values: leading zero, minus sign, exactly seven decimals.
        FormatCase{0.0, "0.0000000"}, FormatCase{0.5, "0.5000000"}, FormatCase{-0.25, "-0.2500000"},
        FormatCase{1.0, "1.0000000"}, FormatCase{12.5, "12.5000000"}, FormatCase{-3.0, "-3.0000000"},
        FormatCase{123456789.125, "123456789.1250000"},
        // Rounding to seven decimals, including a carry into the integer part.
        FormatCase{0.12345678, "0.1234568"}, FormatCase{0.12345674, "0.1234567"}, FormatCase{0.99999999, "1.0000000"},
        FormatCase{-0.99999996, "-1.0000000"}, FormatCase{9.99999996, "10.0000000"},
        FormatCase{0.00000006, "0.0000001"}, FormatCase{-0.00000006, "-0.0000001"},
        // A value that rounds to zero shows no minus sign, whatever its sign.
        FormatCase{-0.0, "0.0000000"}, FormatCase{-0.00000004, "0.0000000"}, FormatCase{0.00000004, "0.0000000"},
        FormatCase{-1e-300, "0.0000000"}, FormatCase{-std::numeric_limits<double>::denorm_min(), "0.0000000"},
        // Large magnitudes are written in full, never with an exponent.
        FormatCase{1e20, "100000000000000000000.0000000"},
        FormatCase{
            -1e300,
            "-100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508044786"
            "404370444383288387817694252323536043057564479218478670698284838720092657580373783023379478809005936"
            "895323497079994508111903896764088007465274278014249457925878882005684283811566947219638686545940054"
            "0160.0000000"},
        FormatCase{std::numeric_limits<double>::max(),
                   "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878"
                   "171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075"
                   "868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026"
                   "184124858368.0000000"}));

// Most values are written by a short way of their own; every text must be
// what std::to_chars writes with seven decimals (less a minus sign on zero).
std::string ToCharsSevenDecimals(double x) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 7);
    std::string text(buffer, result.ptr);
    return text == "-0.0000000" ? "0.0000000" : text;
}

TEST(FormatValueAgreementTest, SameTextAsToCharsEverywhere) {
    std::vector<double> values;
    // Exact halves at the eighth decimal, which round to the even neighbour:
    // odd multiples of 2^-n for n from 8 (0.00390625) on.
    for (int n = 8; n <= 40; ++n)
        for (double k : {1.0, 3.0, 5.0, 7.0, 12345.0 * 2 + 1, 999999999.0}) values.push_back(std::ldexp(k, -n));
    // Around the edges: zero, the rounding to zero, the carries, the end of
    // the short way at 9e11 and the powers of ten.
    for (double edge : {0.0, 5e-8, 1.5e-7, 0.99999995, 9.99999995, 9e11, 1e12, 2.0, 0.5}) {
        double down = edge, up = edge;
        for (int k = 0; k < 4; ++k) {
            values.push_back(up = std::nextafter(up, INFINITY));
            values.push_back(down = std::nextafter(down, -INFINITY));
        }
        values.push_back(edge);
    }
    for (int p = -12; p <= 14; ++p) values.push_back(std::pow(10.0, p));
    values.push_back(std::numeric_limits<double>::denorm_min());
    values.push_back(std::numeric_limits<double>::min());
    values.push_back(INFINITY);
    values.push_back(std::nan(""));
    // Random bit patterns over all magnitudes up to 1e13, and random weights.
    std::mt19937_64 random(20240611);
    while (values.size() < 600000) {
        const double x = std::bit_cast<double>(random());
        if (std::abs(x) < 1e13) values.push_back(x);
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * 2.0 - 1.0);
    }
    int wrong = 0;
    for (const double x : values) {
        for (const double v : {x, -x}) {
            if (FormatValue(v) != ToCharsSevenDecimals(v) && ++wrong <= 10) {
                ADD_FAILURE() << std::hexfloat << v << ": " << FormatValue(v) << " instead of "
                              << ToCharsSevenDecimals(v);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(FormatValueLocaleTest, TextDoesNotDependOnTheLocale) {
    testing::CommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    SCOPED_TRACE(comma.Name());
    EXPECT_EQ(FormatValue(0.5), "0.5000000");
    EXPECT_EQ(FormatValue(-1234567.25), "-1234567.2500000");  // no digit grouping either
    EXPECT_EQ(FormatValue(0.12345678), "0.1234568");
}

// --- ValueColor --------------------------------------------------------------

struct ColorCase {
    double value;
    CellColor color;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << std::hexfloat << c.value << std::defaultfloat << " (" << c.value << ") -> " << ((c.color >> 16) & 0xFF)
        << ',' << ((c.color >> 8) & 0xFF) << ',' << (c.color & 0xFF);
}

constexpr CellColor kRed1 = MakeCellColor(255, 153, 153);  // x >= 1
constexpr CellColor kRed2 = MakeCellColor(255, 170, 170);  // x >= 0.8
constexpr CellColor kRed3 = MakeCellColor(255, 187, 187);  // x >= 0.6
constexpr CellColor kRed4 = MakeCellColor(255, 204, 204);  // x >= 0.4
constexpr CellColor kRed5 = MakeCellColor(255, 221, 221);  // x >= 0.2
constexpr CellColor kRed6 = MakeCellColor(255, 238, 238);  // x > 0
constexpr CellColor kWhite = MakeCellColor(255, 255, 255);
constexpr CellColor kBlue1 = MakeCellColor(238, 238, 255);  // x >= -0.2
constexpr CellColor kBlue2 = MakeCellColor(221, 221, 255);  // x >= -0.4
constexpr CellColor kBlue3 = MakeCellColor(204, 204, 255);  // x >= -0.6
constexpr CellColor kBlue4 = MakeCellColor(187, 187, 255);  // x >= -0.8
constexpr CellColor kBlue5 = MakeCellColor(170, 170, 255);  // x < -0.8

double Below(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }
double Above(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }

class ValueColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ValueColorTest, PicksTheShadeOfTheFirstMatchingRange) {
    EXPECT_EQ(ValueColor(GetParam().value), GetParam().color);
}

// Each boundary is taken on the value itself and on its neighbouring doubles,
// so that a > written for a >= (or the other way round) shows.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ValueColorTest,
    ::testing::Values(ColorCase{7.0, kRed1}, ColorCase{std::numeric_limits<double>::infinity(), kRed1},
                      ColorCase{1.0, kRed1}, ColorCase{Below(1.0), kRed2}, ColorCase{0.99999, kRed2},           //
                      ColorCase{0.8, kRed2}, ColorCase{Below(0.8), kRed3},                                      //
                      ColorCase{0.6, kRed3}, ColorCase{Below(0.6), kRed4},                                      //
                      ColorCase{0.4, kRed4}, ColorCase{Below(0.4), kRed5},                                      //
                      ColorCase{0.2, kRed5}, ColorCase{Below(0.2), kRed6},                                      //
                      ColorCase{0.1, kRed6}, ColorCase{std::numeric_limits<double>::denorm_min(), kRed6},       //
                      ColorCase{0.0, kWhite}, ColorCase{-0.0, kWhite},                                          //
                      ColorCase{-std::numeric_limits<double>::denorm_min(), kBlue1}, ColorCase{-0.1, kBlue1},   //
                      ColorCase{-0.2, kBlue1}, ColorCase{Below(-0.2), kBlue2},                                  //
                      ColorCase{-0.4, kBlue2}, ColorCase{Below(-0.4), kBlue3},                                  //
                      ColorCase{-0.6, kBlue3}, ColorCase{Below(-0.6), kBlue4},                                  //
                      ColorCase{Above(-0.8), kBlue4}, ColorCase{-0.8, kBlue4}, ColorCase{Below(-0.8), kBlue5},  //
                      ColorCase{-0.80001, kBlue5}, ColorCase{-5.0, kBlue5},
                      ColorCase{-std::numeric_limits<double>::infinity(), kBlue5}));

}  // namespace
}  // namespace kalimora
