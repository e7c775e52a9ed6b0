#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "support/comma_locale.h"
#include "support/recording_window_port.h"

namespace kalimora {
namespace {

// Expected result for text whose number is too large for a double.
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- ReadLeadingNumber -------------------------------------------------------

struct ReadCase {
    std::string text;
    double value;
};

// gtest finds this overload by argument type when it prints a parameter. Some cases hold over 400
// characters, so only the first 40 are shown.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << '"' << (c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text) << "\" -> " << c.value;
}

class ReadLeadingNumberTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadLeadingNumberTest, ReadsTheNumberAtTheStart) {
    const double read = ReadLeadingNumber(GetParam().text);
    // Exact equality is intended: the reader must return the same double the compiler makes of the
    // literal, even for subnormal values such as 1e-320.
    EXPECT_EQ(read, GetParam().value);
    // -0.0 == 0.0 is true, so the check above cannot see a lost sign. This one makes "-0" and
    // "-1e-400" read as -0.0, while "-" and "-abc", which hold no number, must give a plain 0.
    EXPECT_EQ(std::signbit(read), std::signbit(GetParam().value)) << "sign of " << read;
}

// The long cases show that neither the digits nor the exponent alone decides the range. In "0.",
// 400 zeros and "1e500", the 1 stands for 1e-401, and 1e-401 times 1e500 is 1e99. Likewise 1
// followed by 400 zeros is 1e400, and e-390 brings it back to 1e10. In "0.000e999" the digits are
// all zero, so the huge exponent must not produce an infinity.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadLeadingNumberTest,
    ::testing::Values(
        // The number at the start; reading stops at the first character that does not fit.
        ReadCase{"12abc", 12}, ReadCase{"12 34", 12}, ReadCase{"1.2.3", 1.2}, ReadCase{"00012", 12},
        ReadCase{"1,5", 1},   // a comma is never a decimal point
        ReadCase{"0x10", 0},  // nor is there a hexadecimal form
        // No number at the start reads as 0.
        ReadCase{"abc", 0}, ReadCase{"", 0}, ReadCase{".", 0}, ReadCase{"-", 0}, ReadCase{"+", 0}, ReadCase{"e5", 0},
        ReadCase{"-abc", 0}, ReadCase{"x12", 0},
        // Blanks, signs, fractions.
        ReadCase{"  3.5", 3.5}, ReadCase{"\t7", 7}, ReadCase{"+2", 2}, ReadCase{"-0.1", -0.1}, ReadCase{".5", 0.5},
        ReadCase{"+.5", 0.5}, ReadCase{"5.", 5}, ReadCase{"-0", -0.0},
        // Exponents: taken only when digits follow.
        ReadCase{"1e3", 1000}, ReadCase{"1E3", 1000}, ReadCase{"1e", 1}, ReadCase{"1e+", 1}, ReadCase{"1ex", 1},
        ReadCase{"1.5e+2x", 150}, ReadCase{"2.5e-1", 0.25}, ReadCase{"0.000e999", 0},
        // Beyond the double range: an infinity of the sign, or zero when too small.
        ReadCase{"1e400", kInf}, ReadCase{"-1e400", -kInf}, ReadCase{"1e-400", 0}, ReadCase{"-1e-400", -0.0},
        ReadCase{"1e99999999999", kInf}, ReadCase{"0.5e400", kInf}, ReadCase{"-0.001e-400", -0.0},
        ReadCase{"1" + std::string(400, '0'), kInf}, ReadCase{"0." + std::string(400, '0') + "1", 0},
        ReadCase{"0." + std::string(400, '0') + "1e500", 1e99}, ReadCase{"1" + std::string(400, '0') + "e-390", 1e10},
        // The smallest doubles still read as themselves.
        ReadCase{"1e-320", 1e-320}, ReadCase{"4.9e-324", std::numeric_limits<double>::denorm_min()}));

TEST(ReadLeadingNumberLocaleTest, PointIsTheDecimalSeparatorWhateverTheLocale) {
    testing::CommaDecimalLocale comma;
    // Whether such a locale exists depends on the machine, so its absence skips the test instead
    // of failing it.
    if (!comma.Active()) GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    SCOPED_TRACE(comma.Name());
    EXPECT_EQ(ReadLeadingNumber("3.5"), 3.5);
    // A reader that followed the locale would return 3.5 here and stop at the point in the line
    // above, giving 3.
    EXPECT_EQ(ReadLeadingNumber("3,5"), 3);
    EXPECT_EQ(ReadLeadingNumber("-0.1e1"), -1);
}

// --- NarrowFullWidthNumberForms ---------------------------------------------

struct NarrowCase {
    std::string text;
    std::string narrow;
};

class NarrowFullWidthTest : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowFullWidthTest, MapsOnlyTheFormsOfANumber) {
    EXPECT_EQ(NarrowFullWidthNumberForms(GetParam().text), GetParam().narrow);
}

// The neighbours matter because the mapped forms are not one unbroken range: the full-width comma
// lies between plus and minus, and the slash between the point and zero. Mapping the whole range
// would turn them into ASCII too. In UTF-8 each of these forms takes three bytes, so the last two
// cases end after two bytes of a character.
INSTANTIATE_TEST_SUITE_P(
    Texts, NarrowFullWidthTest,
    ::testing::Values(NarrowCase{"０１２３４５６７８９", "0123456789"}, NarrowCase{"＋－．ｅＥ", "+-.eE"},
                      NarrowCase{"\u3000１", " 1"},
                      // Neighbours of the mapped forms stay as they are.
                      NarrowCase{"，／ｆＦ＊", "，／ｆＦ＊"}, NarrowCase{"\u3001", "\u3001"},
                      NarrowCase{"1,5", "1,5"}, NarrowCase{"１2ab", "12ab"}, NarrowCase{"", ""},
                      // A lead byte cut off at the end of the text is kept, not read past.
                      NarrowCase{"１\xEF\xBC", "1\xEF\xBC"}, NarrowCase{"\xE3\x80", "\xE3\x80"}));

// --- ShortestDecimal ---------------------------------------------------------

struct ShortestCase {
    double value;
    std::string text;
};

void PrintTo(const ShortestCase& c, std::ostream* os) { *os << c.value << " -> \"" << c.text << '"'; }

class ShortestDecimalTest : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(ShortestDecimalTest, WritesAtMostFifteenSignificantDigits) {
    EXPECT_EQ(ShortestDecimal(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ShortestDecimalTest,
    ::testing::Values(ShortestCase{0.5, "0.5"}, ShortestCase{0.2, "0.2"}, ShortestCase{0.25, "0.25"},
                      ShortestCase{0.1 + 0.2, "0.3"},  // 0.30000000000000004 needs 17 digits
                      ShortestCase{1.0 / 3.0, "0.333333333333333"}, ShortestCase{2.0 / 3.0, "0.666666666666667"},
                      ShortestCase{0.0, "0"}, ShortestCase{1.0, "1"}, ShortestCase{20.0, "20"},
                      ShortestCase{100.0, "100"}, ShortestCase{1000.0, "1000"}, ShortestCase{-2.5, "-2.5"},
                      ShortestCase{0.0001, "0.0001"}, ShortestCase{123456789012345.0, "123456789012345"},
                      ShortestCase{1e-5, "1e-05"}, ShortestCase{1e20, "1e+20"}));

TEST(ShortestDecimalTest, ReadsBackAsTheSameValue) {
    // Values with at most 15 significant digits survive a round trip through a box.
    for (double x : {0.5, 0.2, 1e-5, 100.0, 99.99, 0.123456789012345, 1e-300, 12345.678, 7e22}) {
        const std::string text = ShortestDecimal(x);
        EXPECT_EQ(ReadLeadingNumber(text), x) << text;
        // ReadLeadingNumber stops at a comma: "99,99" would come back as 99.
        EXPECT_EQ(text.find(','), std::string::npos) << text;
    }
}

TEST(ShortestDecimalLocaleTest, PointIsTheDecimalSeparatorWhateverTheLocale) {
    testing::CommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    EXPECT_EQ(ShortestDecimal(0.5), "0.5");
    // A value above 1000 would also reveal a thousands separator taken from the locale.
    EXPECT_EQ(ShortestDecimal(1234.5), "1234.5");
}

// --- CurrentSettingsTexts ----------------------------------------------------

TEST(CurrentSettingsTextsTest, WritesCountsAndParametersAsTheBoxesShowThem) {
    const auto m = std::make_unique<MainModule>();
    // The default upper indexes 3, 7, 3 and 99 appear as the counts 4, 8, 4 and 100.
    EXPECT_EQ(CurrentSettingsTexts(*m), (SettingsTexts{"4", "8", "4", "0.5", "100", "0.2"}));

    // These values lie at or near the ends of the ranges: upper index 199 must show as 200 and 0
    // as 1. A threshold of 1.0 must show as "1", without a decimal part.
    m->MatrixInputUpper = 199;
    m->MatrixHiddenUpper = 0;
    m->MatrixOutputUpper = 12;
    m->Threshold = 1.0;
    m->AutoStudyLoopUpper = 999;
    m->WeightCoefficient = 100.0;
    EXPECT_EQ(CurrentSettingsTexts(*m), (SettingsTexts{"200", "1", "13", "1", "1000", "100"}));
}

// --- SaveSettings ------------------------------------------------------------

// The six settings as MainModule holds them.
struct Settings {
    // Highest index in use, one less than the count typed in the box; 0 therefore means one input.
    // The other two layer sizes and the loop limit follow the same rule.
    Index16 inputUpper;
    Index16 hiddenUpper;
    Index16 outputUpper;
    double threshold;
    Index16 loopUpper;
    double coefficient;

    // Compares the doubles exactly, which works because threshold and coefficient are stored as
    // read, without arithmetic.
    friend bool operator==(const Settings&, const Settings&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Settings& s) {
        return os << "{input " << s.inputUpper << ", hidden " << s.hiddenUpper << ", output " << s.outputUpper
                  << ", threshold " << s.threshold << ", loop " << s.loopUpper << ", coefficient " << s.coefficient
                  << '}';
    }
};

// The values are matched to the fields of Settings by position. Four of them share the type
// Index16, so swapping two of those would still compile.
Settings SettingsOf(const MainModule& m) {
    return {m.MatrixInputUpper, m.MatrixHiddenUpper,  m.MatrixOutputUpper,
            m.Threshold,        m.AutoStudyLoopUpper, m.WeightCoefficient};
}

// Each save starts from the defaults (4, 8, 4, 0.5, 100, 0.2) and the boxes
// hold other valid values, so that every box that passes visibly changes its
// setting and a box that fails visibly keeps the old one.
constexpr Settings kBefore{3, 7, 3, 0.5, 99, 0.2};
// Must stay above kSaveCases: both are built at start-up in the order they appear, and the table
// copies this one through Texts.
const SettingsTexts kValidTexts{"5", "9", "6", "0.25", "50", "0.4"};
// What kValidTexts becomes once saved: the counts 5, 9, 6 and 50 turn into upper indexes 4, 8, 5
// and 49, and the two doubles stay as typed.
constexpr Settings kValidApplied{4, 8, 5, 0.25, 49, 0.4};

struct SaveCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters and digits.
    const char* name;
    SettingsTexts texts;
    // The expected messages in the order they are shown; empty when every box passes.
    std::vector<std::string> errors;
    Settings after;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// The valid texts with some boxes replaced.
SettingsTexts Texts(std::string SettingsTexts::*box, std::string text, std::string SettingsTexts::*box2 = nullptr,
                    std::string text2 = {}) {
    // Works on a copy, so the boxes not named stay valid and must still be applied when the named
    // one fails.
    SettingsTexts texts = kValidTexts;
    texts.*box = std::move(text);
    // The null default means that only one box is replaced; applying a null member pointer would
    // be undefined behaviour.
    if (box2 != nullptr) texts.*box2 = std::move(text2);
    return texts;
}

// The applied values with one setting replaced.
template <typename T>
Settings After(T Settings::*field, T value) {
    // T is deduced from both arguments, which must agree. That is why the table writes Index16{3}
    // and 1.0: a plain 3 or 1 is an int and would not compile.
    Settings s = kValidApplied;
    s.*field = value;
    return s;
}

constexpr auto In = &SettingsTexts::inputCount;
constexpr auto Hi = &SettingsTexts::hiddenCount;
constexpr auto Out = &SettingsTexts::outputCount;
constexpr auto Th = &SettingsTexts::threshold;
constexpr auto Pa = &SettingsTexts::passCount;
constexpr auto Co = &SettingsTexts::coefficient;

const std::vector<SaveCase> kSaveCases = {
    {"AllValid", kValidTexts, {}, kValidApplied},

    // Input count: not whole and not positive are told apart (their texts differ by a doubled "。").
    {"InputNotWhole", Texts(In, "3.5"), {"InputCountNotWhole"}, After(&Settings::inputUpper, Index16{3})},
    {"InputHalf", Texts(In, "0.5"), {"InputCountNotWhole"}, After(&Settings::inputUpper, Index16{3})},
    {"InputZero", Texts(In, "0"), {"InputCountNotPositive"}, After(&Settings::inputUpper, Index16{3})},
    {"InputText", Texts(In, "abc"), {"InputCountNotPositive"}, After(&Settings::inputUpper, Index16{3})},
    {"InputNegative", Texts(In, "-4"), {"InputCountNotPositive"}, After(&Settings::inputUpper, Index16{3})},
    {"InputTooMany", Texts(In, "201"), {"InputCountTooMany"}, After(&Settings::inputUpper, Index16{3})},
    {"InputTooManyNotWhole", Texts(In, "200.5"), {"InputCountTooMany"}, After(&Settings::inputUpper, Index16{3})},
    {"InputMaximum", Texts(In, "200"), {}, After(&Settings::inputUpper, Index16{199})},
    {"InputOne", Texts(In, "1"), {}, After(&Settings::inputUpper, Index16{0})},
    {"InputLeadingNumber", Texts(In, "12abc"), {}, After(&Settings::inputUpper, Index16{11})},
    {"InputWholeWithExponent", Texts(In, "1.5e1"), {}, After(&Settings::inputUpper, Index16{14})},

    // Hidden and output counts follow the same rules with their own messages.
    {"HiddenNotWhole", Texts(Hi, "2.5"), {"HiddenCountNotWhole"}, After(&Settings::hiddenUpper, Index16{7})},
    {"HiddenZero", Texts(Hi, "0"), {"HiddenCountNotPositive"}, After(&Settings::hiddenUpper, Index16{7})},
    {"HiddenTooMany", Texts(Hi, "201"), {"HiddenCountTooMany"}, After(&Settings::hiddenUpper, Index16{7})},
    {"HiddenMaximum", Texts(Hi, "200"), {}, After(&Settings::hiddenUpper, Index16{199})},
    {"OutputNotWhole", Texts(Out, "2.5"), {"OutputCountNotWhole"}, After(&Settings::outputUpper, Index16{3})},
    {"OutputZero", Texts(Out, "0"), {"OutputCountNotPositive"}, After(&Settings::outputUpper, Index16{3})},
    {"OutputTooMany", Texts(Out, "201"), {"OutputCountTooMany"}, After(&Settings::outputUpper, Index16{3})},
    {"OutputMaximum", Texts(Out, "200"), {}, After(&Settings::outputUpper, Index16{199})},

    // Threshold: 0 to 1 inclusive; text without a number reads as 0 and passes.
    {"ThresholdOne", Texts(Th, "1"), {}, After(&Settings::threshold, 1.0)},
    {"ThresholdZero", Texts(Th, "0"), {}, After(&Settings::threshold, 0.0)},
    {"ThresholdText", Texts(Th, "abc"), {}, After(&Settings::threshold, 0.0)},
    {"ThresholdAboveOne", Texts(Th, "1.01"), {"ThresholdOutOfRange"}, After(&Settings::threshold, 0.5)},
    {"ThresholdNegative", Texts(Th, "-0.1"), {"ThresholdOutOfRange"}, After(&Settings::threshold, 0.5)},

    // Pass count: one message for both not positive and not whole.
    {"PassesMaximum", Texts(Pa, "1000"), {}, After(&Settings::loopUpper, Index16{999})},
    {"PassesOne", Texts(Pa, "1"), {}, After(&Settings::loopUpper, Index16{0})},
    {"PassesTooMany", Texts(Pa, "1001"), {"PassCountTooMany"}, After(&Settings::loopUpper, Index16{99})},
    {"PassesNotWhole", Texts(Pa, "2.5"), {"PassCountNotPositive"}, After(&Settings::loopUpper, Index16{99})},
    {"PassesZero", Texts(Pa, "0"), {"PassCountNotPositive"}, After(&Settings::loopUpper, Index16{99})},

    // Coefficient: positive and at most 100.
    {"CoefficientMaximum", Texts(Co, "100"), {}, After(&Settings::coefficient, 100.0)},
    {"CoefficientTiny", Texts(Co, "1e-300"), {}, After(&Settings::coefficient, 1e-300)},
    {"CoefficientTooLarge", Texts(Co, "100.5"), {"CoefficientTooLarge"}, After(&Settings::coefficient, 0.2)},
    {"CoefficientZero", Texts(Co, "0"), {"CoefficientNotPositive"}, After(&Settings::coefficient, 0.2)},
    {"CoefficientNegative", Texts(Co, "-1"), {"CoefficientNotPositive"}, After(&Settings::coefficient, 0.2)},
    {"CoefficientText", Texts(Co, "abc"), {"CoefficientNotPositive"}, After(&Settings::coefficient, 0.2)},

    // Numbers beyond the double range are rejected by the box's own rules.
    {"InputOutOfRange", Texts(In, "1e400"), {"InputCountTooMany"}, After(&Settings::inputUpper, Index16{3})},
    {"ThresholdOutOfRange", Texts(Th, "1e400"), {"ThresholdOutOfRange"}, After(&Settings::threshold, 0.5)},
    {"PassesOutOfRange", Texts(Pa, "-1e400"), {"PassCountNotPositive"}, After(&Settings::loopUpper, Index16{99})},
    {"CoefficientOutOfRange", Texts(Co, "1e400"), {"CoefficientTooLarge"}, After(&Settings::coefficient, 0.2)},

    // What a Japanese input method types: full-width digits, point, signs,
    // exponent letters and the ideographic space read as their ASCII forms.
    {"FullWidthEveryBox",
     SettingsTexts{"５", "\u3000９", "６個", "０．２５", "５０", "４Ｅ－１"},
     {},
     kValidApplied},
    {"FullWidthMixedWithAscii",
     SettingsTexts{"2０", "１0", "+３", "．７５", "1０00", "＋1ｅ＋1"},
     {},
     Settings{19, 9, 2, 0.75, 999, 10.0}},
    {"FullWidthPassesTooMany", Texts(Pa, "１００１"), {"PassCountTooMany"}, After(&Settings::loopUpper, Index16{99})},
    {"FullWidthNotWhole", Texts(In, "３．５"), {"InputCountNotWhole"}, After(&Settings::inputUpper, Index16{3})},
    {"FullWidthMinus", Texts(Co, "－１"), {"CoefficientNotPositive"}, After(&Settings::coefficient, 0.2)},
    // A full-width comma is not a point, and a fraction slash ends the number.
    {"FullWidthComma", Texts(Th, "０，５"), {}, After(&Settings::threshold, 0.0)},
    {"FullWidthSlash", Texts(Hi, "１／２"), {}, After(&Settings::hiddenUpper, Index16{0})},

    // Several failing boxes: one message each, in box order; the rest are applied.
    {"HiddenAndCoefficient",
     Texts(Hi, "abc", Co, "500"),
     {"HiddenCountNotPositive", "CoefficientTooLarge"},
     Settings{4, 7, 5, 0.25, 49, 0.2}},
    {"EveryBoxFails",
     SettingsTexts{"0", "201", "1.5", "2", "1001", "0"},
     {"InputCountNotPositive", "HiddenCountTooMany", "OutputCountNotWhole", "ThresholdOutOfRange", "PassCountTooMany",
      "CoefficientNotPositive"},
     kBefore},
};

// A fresh module whose messages go to a recorder.
class SaveSettingsFixture : public ::testing::Test {
protected:
    // The body runs after both members are constructed, so the module gets the address of a live
    // recorder. gtest builds a new fixture for each test, so neither settings nor recorded
    // messages carry over.
    SaveSettingsFixture() : m_(std::make_unique<MainModule>()) { m_->Window = &recorder_; }

    std::unique_ptr<MainModule> m_;
    testing::RecordingWindowPort recorder_;
};

// The parameter is added here and not in the fixture, so the plain TEST_F tests below can use the
// same set-up without a case.
class SaveSettingsTest : public SaveSettingsFixture, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveSettingsTest, AppliesPassingBoxesAndReportsEachFailingOne) {
    // The table is only meaningful from this starting point: if a default changed, "keeps the old
    // value" would be checked against the wrong number. ASSERT stops the test before it can report
    // misleading differences.
    ASSERT_EQ(SettingsOf(*m_), kBefore);
    SaveSettings(*m_, GetParam().texts);
    EXPECT_EQ(SettingsOf(*m_), GetParam().after);
    // Compares whole lists, so a missing, repeated or misplaced message fails.
    EXPECT_EQ(recorder_.Errors(), GetParam().errors);
    // Saving shows no confirmation, sets no status text and refreshes no page.
    EXPECT_EQ(recorder_.events.size(), GetParam().errors.size());
}

INSTANTIATE_TEST_SUITE_P(Boxes, SaveSettingsTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

// Opening the settings and saving them untouched must be harmless. The values sit at the limits,
// where an error of one would show: upper index 0 goes out as "1" and returns as 0, and 199 goes
// out as "200", the largest count accepted.
TEST_F(SaveSettingsFixture, SavingTheShownTextsChangesNothing) {
    m_->MatrixInputUpper = 0;
    m_->MatrixHiddenUpper = 199;
    m_->Threshold = 0.3;
    m_->AutoStudyLoopUpper = 999;
    m_->WeightCoefficient = 100.0;
    const Settings before = SettingsOf(*m_);
    SaveSettings(*m_, CurrentSettingsTexts(*m_));
    EXPECT_EQ(SettingsOf(*m_), before);
    // A single message would mean that a text written by CurrentSettingsTexts is rejected by
    // SaveSettings.
    EXPECT_TRUE(recorder_.events.empty());
}

// Saving new sizes must neither clear nor redraw the network, including the parts that the smaller
// sizes no longer use.
TEST_F(SaveSettingsFixture, SavingLeavesWeightsAndActivationsAlone) {
    m_->MatrixInputHiddenWeight[0][0] = 0.75;
    m_->MatrixHiddenOutputWeight[3][7] = -0.5;
    m_->MatrixInputLayer[2] = 1.0;
    m_->MatrixHiddenLayer[5] = 0.25;
    // The new upper indexes are 1, 2 and 1. Weight [3][7], input 2 and hidden value 5 now lie
    // outside them, while weight [0][0] remains inside, so both sides of the limit are checked.
    SaveSettings(*m_, SettingsTexts{"2", "3", "2", "0.5", "10", "0.5"});
    EXPECT_EQ(m_->MatrixInputHiddenWeight[0][0], 0.75);
    EXPECT_EQ(m_->MatrixHiddenOutputWeight[3][7], -0.5);
    EXPECT_EQ(m_->MatrixInputLayer[2], 1.0);
    EXPECT_EQ(m_->MatrixHiddenLayer[5], 0.25);
}

}  // namespace
}  // namespace kalimora
