#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/decimal_text.h"
#include "support/comma_locale.h"

namespace kalimora {
namespace {

// The scan of one text: the number it found, as written without blanks or
// sign, and how much of the text the grammar took.
struct ScanCase {
    std::string_view text;
    bool found;
    std::string_view number;  // [digits, numberEnd)
    std::size_t numberEnd;    // from the start of the text
    std::size_t scanEnd;
    bool negative;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ScanDecimalTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanDecimalTest, FindsTheNumberAndWhereTheGrammarStopped) {
    const ScanCase& c = GetParam();
    const char* const start = c.text.data();
    const DecimalScan scan = ScanDecimal(start, start + c.text.size());
    EXPECT_EQ(scan.found, c.found);
    EXPECT_EQ(std::string_view(scan.digits, static_cast<std::size_t>(scan.numberEnd - scan.digits)), c.number);
    EXPECT_EQ(static_cast<std::size_t>(scan.numberEnd - start), c.numberEnd);
    EXPECT_EQ(static_cast<std::size_t>(scan.scanEnd - start), c.scanEnd);
    EXPECT_EQ(scan.negative, c.negative);
    EXPECT_EQ(scan.Whole(), c.found && c.numberEnd == c.scanEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanDecimalTest,
    ::testing::Values(
        // Numbers that end where the grammar does.
        ScanCase{"12", true, "12", 2, 2, false}, ScanCase{" \t-1.5e+3", true, "1.5e+3", 9, 9, true},
        ScanCase{"+.5", true, ".5", 3, 3, false}, ScanCase{"5.", true, "5.", 2, 2, false},
        ScanCase{"2E-7,", true, "2E-7", 4, 4, false}, ScanCase{"1.2.3", true, "1.2", 3, 3, false},
        ScanCase{"7 ", true, "7", 1, 1, false},  // trailing blanks are the caller's
        // An exponent mark without digits is not part of the number, yet the
        // grammar took it: a text cut after it could still go on.
        ScanCase{"1e", true, "1", 1, 2, false}, ScanCase{"1e+", true, "1", 1, 3, false},
        ScanCase{"-3E-x", true, "3", 2, 4, true}, ScanCase{"1ex", true, "1", 1, 2, false},
        // No number: the grammar took the blanks, a sign and a '.'.
        ScanCase{"", false, "", 0, 0, false}, ScanCase{"abc", false, "", 0, 0, false},
        ScanCase{"  -", false, "", 0, 3, true}, ScanCase{"-.", false, "", 0, 2, true},
        ScanCase{"e5", false, "", 0, 0, false}, ScanCase{"+x1", false, "", 0, 1, false},
        ScanCase{",1", false, "", 0, 0, false}));

struct ValueCase {
    std::string text;
    double value;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << '"' << (c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text) << "\" -> " << c.value;
}

class DecimalValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(DecimalValueTest, ConvertsWithTheNumbersSign) {
    const std::string& text = GetParam().text;
    const DecimalScan scan = ScanDecimal(text.data(), text.data() + text.size());
    ASSERT_TRUE(scan.found);
    const double value = DecimalValue(scan);
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value)) << "sign of " << value;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalValueTest,
    ::testing::Values(
        ValueCase{"0.1", 0.1}, ValueCase{"-2.5e-1", -0.25}, ValueCase{"-0", -0.0}, ValueCase{"1e", 1},
        // Too large: an infinity of the sign, whether by exponent or by digits.
        ValueCase{"1e400", kInf}, ValueCase{"-1e400", -kInf}, ValueCase{"1" + std::string(400, '0'), kInf},
        ValueCase{"0.5e400", kInf}, ValueCase{"1e99999999999999999999", kInf},
        // Too small: a zero of the sign; the magnitude is judged from the
        // first significant digit, wherever the point and exponent put it.
        ValueCase{"1e-400", 0}, ValueCase{"-1e-400", -0.0}, ValueCase{"-0.001e-400", -0.0},
        ValueCase{"0." + std::string(400, '0') + "1", 0}, ValueCase{"0." + std::string(400, '0') + "1e500", 1e99},
        ValueCase{"1" + std::string(400, '0') + "e-390", 1e10},
        // Subnormals are kept.
        ValueCase{"4.9e-324", std::numeric_limits<double>::denorm_min()}, ValueCase{"-1e-320", -1e-320}));

TEST(DecimalValueLocaleTest, PointIsTheDecimalSeparatorWhateverTheLocale) {
    testing::CommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    SCOPED_TRACE(comma.Name());
    for (const std::string_view text : {"3.5", "3,5"}) {
        const DecimalScan scan = ScanDecimal(text.data(), text.data() + text.size());
        EXPECT_EQ(DecimalValue(scan), text == "3.5" ? 3.5 : 3.0) << text;
    }
}

}  // namespace
}  // namespace kalimora
