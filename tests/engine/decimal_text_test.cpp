#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "engine/decimal_text.h"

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

INSTANTIATE_TEST_SUITE_P(Texts, ScanDecimalTest,
                         ::testing::Values(
                             // Numbers that end where the grammar does.
                             ScanCase{"12", true, "12", 2, 2, false},
                             ScanCase{" \t-1.5e+3", true, "1.5e+3", 9, 9, true},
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

// The conversion, DecimalValue, is tested through its two callers: the
// ReadLeadingNumber table of settings_test.cpp (infinities and zeros of the
// sign, the magnitude judged wherever the point and exponent put the first
// digit) and the reader's tests (overflow fails, underflow and subnormals).

}  // namespace
}  // namespace kalimora
