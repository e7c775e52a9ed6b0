#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datafiles/reader.h"

namespace kalimora {

void PrintTo(LoadError error, std::ostream* os) {
    constexpr const char* kNames[] = {"None",        "CannotOpen", "NoRows",  "BadField",
                                      "TooManyRows", "NotText",    "Changed", "OutOfMemory"};
    *os << kNames[static_cast<int>(error)];
}

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Every failure must leave the matrix exactly as a fresh one.
void ExpectFailure(const LoadResult& result, LoadError error, int line) {
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, error);
    EXPECT_EQ(result.line, line);
    EXPECT_EQ(result.matrix, DataMatrix{});
}

void ExpectMatrix(const LoadResult& result, int rows, int columns, const std::vector<double>& values) {
    ASSERT_TRUE(result.ok()) << testing::PrintToString(result.error) << " on line " << result.line;
    EXPECT_EQ(result.line, 0);
    EXPECT_EQ(result.matrix.RowUpper, rows - 1);
    EXPECT_EQ(result.matrix.ColumnUpper, columns - 1);
    EXPECT_EQ(result.matrix.Values, values);
}

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string Repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

ReaderOptions Chunked(std::size_t bytes) {
    ReaderOptions options;
    options.chunkBytes = bytes;
    return options;
}

// ---------------------------------------------------------------------------
// Rows, columns and the cutting of long rows.

struct ShapeCase {
    const char* name;
    std::string_view text;
    int rows;
    int columns;
    std::vector<double> values;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ReaderShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ReaderShapeTest, GivesRowsColumnsAndValues) {
    const ShapeCase& c = GetParam();
    ExpectMatrix(ParseDataText(c.text), c.rows, c.columns, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Format, ReaderShapeTest,
    testing::Values(ShapeCase{"SingleValue", "7", 1, 1, {7}}, ShapeCase{"ThreeColumns", "1,0,1", 1, 3, {1, 0, 1}},
                    ShapeCase{"TrailingCommaIsNotAColumn", "1,0,1,", 1, 3, {1, 0, 1}},
                    ShapeCase{"ShortRowSetsColumnsLongRowIsCut", "1,0,1,1\n0,1,1", 2, 3, {1, 0, 1, 0, 1, 1}},
                    ShapeCase{"ShortRowFirst", "0,1,1\n1,0,1,1\n", 2, 3, {0, 1, 1, 1, 0, 1}},
                    ShapeCase{"TrailingCommaOnTheShortestRow", "1,2,\n3,4,5", 2, 2, {1, 2, 3, 4}},
                    ShapeCase{"SecondEmptyLastFieldCutAway", "1,2,,\n3,4", 2, 2, {1, 2, 3, 4}},
                    ShapeCase{"CutFieldsAreNeverConverted", "1,abc,\xE6\x97\xA5\n2\n3,,x,inf", 3, 1, {1, 2, 3}},
                    ShapeCase{"EmptyLinesBetweenAndAfterRows", "\n\n1,2\n\n\n3,4\n\n\n", 2, 2, {1, 2, 3, 4}},
                    ShapeCase{"BlanksAroundNumbers", " 1 ,\t2\t,  3", 1, 3, {1, 2, 3}},
                    ShapeCase{"ExactDecimals", "1e-1,-2.5", 1, 2, {0.1, -2.5}},
                    ShapeCase{"MixedTerminators", "1\r\n2\r3\n4\r\n", 4, 1, {1, 2, 3, 4}},
                    ShapeCase{"ByteOrderMarkSkipped",
                              "\xEF\xBB\xBF"
                              "1,2\n3,4",
                              2,
                              2,
                              {1, 2, 3, 4}},
                    ShapeCase{"ByteOrderMarkThenEmptyLine", "\xEF\xBB\xBF\n5", 1, 1, {5}},
                    ShapeCase{"CommaNeverGroupsDigits", "1,000", 1, 2, {1, 0}}),
    [](const testing::TestParamInfo<ShapeCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Files that fail, and the line that is blamed.

struct FailureCase {
    const char* name;
    std::string_view text;
    LoadError error;
    int line;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReaderFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailureTest, FailsWithNoMatrix) {
    const FailureCase& c = GetParam();
    ExpectFailure(ParseDataText(c.text), c.error, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Format, ReaderFailureTest,
    testing::Values(FailureCase{"EmptyFile", "", LoadError::NoRows, 0},
                    FailureCase{"OnlyEmptyLines", "\n\r\n\r\n\r", LoadError::NoRows, 0},
                    FailureCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", LoadError::NoRows, 0},
                    FailureCase{"ByteOrderMarkAndEmptyLines", "\xEF\xBB\xBF\r\n\r\n", LoadError::NoRows, 0},
                    FailureCase{"LineOfOneSpace", " ", LoadError::BadField, 1},
                    FailureCase{"BlankLineBetweenRows", "1,2\n \n3,4", LoadError::BadField, 2},
                    FailureCase{"LineOfOneTab", "1\n\t", LoadError::BadField, 2},
                    FailureCase{"EmptyMiddleField", "1,,0", LoadError::BadField, 1},
                    FailureCase{"EmptyFirstField", ",1", LoadError::BadField, 1},
                    FailureCase{"LoneComma", ",", LoadError::BadField, 1},
                    FailureCase{"OnlyOneEmptyLastFieldTolerated", "1,2,,", LoadError::BadField, 1},
                    FailureCase{"TextAfterEmptyLines", "\n\n1,2\nx,3\n", LoadError::BadField, 4},
                    FailureCase{"CrLfIsOneLineEnd", "1\r\n2\r\nx", LoadError::BadField, 3},
                    FailureCase{"CrThenCrLfIsTwoLineEnds", "1\r\r\nx", LoadError::BadField, 3},
                    FailureCase{"LfThenCrIsTwoLineEnds", "1\n\rx", LoadError::BadField, 3},
                    FailureCase{"ByteOrderMarkOnlyAtTheStart",
                                "1\n\xEF\xBB\xBF"
                                "2",
                                LoadError::BadField, 2},
                    FailureCase{"SecondByteOrderMark",
                                "\xEF\xBB\xBF\xEF\xBB\xBF"
                                "1",
                                LoadError::BadField, 1},
                    FailureCase{"TruncatedByteOrderMark",
                                "\xEF\xBB"
                                "1",
                                LoadError::NotText, 1},
                    FailureCase{"Nul", "1,\0"sv, LoadError::NotText, 1},
                    FailureCase{"NulInAUsedFieldOfALaterRow", "1,2\n2,\0"sv, LoadError::NotText, 2},
                    FailureCase{"NulOnAnOtherwiseEmptyLine", "1\n\0\n2"sv, LoadError::NotText, 2},
                    FailureCase{"StartOfHeading", "1,2\n2,\x01", LoadError::NotText, 2},
                    FailureCase{"Escape", "\x1B[0m1", LoadError::NotText, 1},
                    FailureCase{"FormFeed", "1\n\n\x0C", LoadError::NotText, 3},
                    FailureCase{"VerticalTab",
                                "\x0B"
                                "1",
                                LoadError::NotText, 1},
                    FailureCase{"EndOfFileMark", "1\r\n\x1A", LoadError::NotText, 2},
                    FailureCase{"NotTextFoundBeforeAnyFieldIsConverted", "x\n\x01", LoadError::NotText, 2},
                    FailureCase{"FirstNotTextLineWhicheverTheField", "1,\x01\n\x02,2", LoadError::NotText, 1},
                    FailureCase{"Utf16",
                                "\xFF\xFE"
                                "1\0"sv,
                                LoadError::NotText, 1}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// UTF-8: well-formed text anywhere is fine (it fails only as a used field,
// as not a number); malformed bytes fail the file only in a used field.

struct Utf8Case {
    const char* name;
    std::string_view bytes;
};

TEST(ReaderTextTest, WellFormedUtf8InACutFieldIsAccepted) {
    const Utf8Case cases[] = {
        {"TwoBytes", "\xC3\xA9"},
        {"ThreeBytes", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"FourBytes", "\xF0\x9F\x98\x80"},
        {"LastBeforeSurrogates", "\xED\x9F\xBF"},
        {"FirstAfterSurrogates", "\xEE\x80\x80"},
        {"Ffff", "\xEF\xBF\xBF"},
        {"LastCodePoint", "\xF4\x8F\xBF\xBF"},
        {"Delete", "\x7F"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMatrix(ParseDataText("1\n2," + std::string(c.bytes) + "\n3"), 3, 1, {1, 2, 3});
        ExpectFailure(ParseDataText("1\n" + std::string(c.bytes) + "\n3"), LoadError::BadField, 2);
    }
}

TEST(ReaderTextTest, MalformedUtf8FailsInAUsedFieldOnly) {
    const Utf8Case cases[] = {
        {"LoneContinuation", "\x80"},
        {"LastContinuation", "\xBF"},
        {"OverlongSlash", "\xC0\xAF"},
        {"OverlongTwoBytes", "\xC1\xBF"},
        {"TruncatedAtEnd", "\xC3"},
        {"TruncatedBeforeLineEnd", "\xC3\n1"},
        {"TruncatedBeforeComma", "\xC3,1"},
        {"ContinuationMissing",
         "\xC3"
         "1"},
        {"OverlongThreeBytes", "\xE0\x9F\xBF"},
        {"ThreeBytesTruncated", "\xE6\x97"},
        {"HighSurrogate", "\xED\xA0\x80"},
        {"LowSurrogate", "\xED\xBF\xBF"},
        {"OverlongFourBytes", "\xF0\x8F\xBF\xBF"},
        {"BeyondLastCodePoint", "\xF4\x90\x80\x80"},
        {"LeadF5", "\xF5\x80\x80\x80"},
        {"FiveBytes", "\xF8\x88\x80\x80\x80"},
        {"Fe", "\xFE"},
        {"Ff", "\xFF"},
        {"Latin1", "caf\xE9"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes(c.bytes);
        ExpectFailure(ParseDataText("1\n" + bytes + "\n3"), LoadError::NotText, 2);
        // A line end in the bytes makes a row of one field, so the second
        // field is used only when there is none.
        if (bytes.find('\n') == std::string::npos) {
            ExpectFailure(ParseDataText("1,2\n2," + bytes + "\n3,4"), LoadError::NotText, 2);
            ExpectMatrix(ParseDataText("1\n2," + bytes + "\n3"), 3, 1, {1, 2, 3});
        }
    }
}

// ---------------------------------------------------------------------------
// Fields beyond the column count are ignored whatever they hold; the same
// bytes in a used field fail the file.

struct IgnoredCase {
    const char* name;
    std::string_view text;
    int rows;
    int columns;
    std::vector<double> values;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class ReaderIgnoredFieldTest : public testing::TestWithParam<IgnoredCase> {};

TEST_P(ReaderIgnoredFieldTest, LoadsAsIfTheFieldWereNotThere) {
    const IgnoredCase& c = GetParam();
    ExpectMatrix(ParseDataText(c.text), c.rows, c.columns, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Ignored, ReaderIgnoredFieldTest,
    testing::Values(
        // A note in Shift_JIS, as a Japanese spreadsheet writes it.
        IgnoredCase{"ShiftJisNote", "1,0,\x83\x81\x83\x82\r\n0,1\r\n", 2, 2, {1, 0, 0, 1}},
        IgnoredCase{"ShiftJisNoteOnTheLastRow", "1,0\r\n0,1,\x83\x81\x83\x82", 2, 2, {1, 0, 0, 1}},
        // The shorter row that makes the field unused comes after it.
        IgnoredCase{"ShorterRowLater", "1,2,\x01\xFF\n3,4,\0\n5,6"sv, 3, 2, {1, 2, 3, 4, 5, 6}},
        IgnoredCase{"NulInACutField", "1\n2,3,\0"sv, 2, 1, {1, 2}},
        IgnoredCase{"ControlBytes", "1\n2,\x01\x1B[0m\x0B\x0C\x1A", 2, 1, {1, 2}},
        IgnoredCase{"Utf16",
                    "1\n2,\xFF\xFE"
                    "a\0b\0"sv,
                    2,
                    1,
                    {1, 2}},
        IgnoredCase{"TruncatedUtf8AtTheEnd", "1\n2,\xE6\x97", 2, 1, {1, 2}},
        IgnoredCase{"NotANumber", "1\n2,inf,,x", 2, 1, {1, 2}},
        IgnoredCase{"BeyondTwoHundredColumns",
                    "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,"
                    "35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,"
                    "67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88,89,90,91,92,93,94,95,96,97,98,"
                    "99,100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,121,122,"
                    "123,124,125,126,127,128,129,130,131,132,133,134,135,136,137,138,139,140,141,142,143,144,145,146,"
                    "147,148,149,150,151,152,153,154,155,156,157,158,159,160,161,162,163,164,165,166,167,168,169,170,"
                    "171,172,173,174,175,176,177,178,179,180,181,182,183,184,185,186,187,188,189,190,191,192,193,194,"
                    "195,196,197,198,199,\0\x83\xFF",
                    1, 200,
                    [] {
                        std::vector<double> v;
                        for (int k = 0; k < 200; ++k) v.push_back(k);
                        return v;
                    }()}),
    [](const testing::TestParamInfo<IgnoredCase>& param) { return std::string(param.param.name); });

// A CR or LF ends the line wherever it stands: in an ignored field it starts
// a new row, which is then read like any other.
TEST(ReaderIgnoredFieldTest, LineEndInAnIgnoredFieldStartsARow) {
    ExpectMatrix(ParseDataText("1,2,note\r3,4\r\n5,6"), 3, 2, {1, 2, 3, 4, 5, 6});
    ExpectFailure(ParseDataText("1,2,note\rmore\r\n5,6"), LoadError::BadField, 2);
}

TEST(ReaderIgnoredFieldTest, TheSameBytesInAUsedFieldFail) {
    // No shorter row: the third field is used.
    ExpectFailure(ParseDataText("1,0,\x83\x81\x83\x82\r\n0,1,2\r\n"), LoadError::NotText, 1);
    ExpectFailure(ParseDataText("1,2,3\n4,5,\0\n"sv), LoadError::NotText, 2);
    ExpectFailure(ParseDataText("1,2,3\n4,5,\xE6\x97\xA5\n"), LoadError::BadField, 2);
}

// ---------------------------------------------------------------------------
// The number form of a used field.

struct NumberCase {
    const char* field;
    double value;
};

TEST(ReaderNumberTest, AcceptedFormsGiveTheNearestDouble) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const NumberCase cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"+1", 1.0},
        {"007", 7.0},
        {" 1", 1.0},
        {"\t1", 1.0},
        {"1 ", 1.0},
        {" \t-2.5 \t", -2.5},
        {"5.", 5.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"+.5e1", 5.0},
        {"1E5", 1e5},
        {"1e+5", 1e5},
        {"1e-5", 1e-5},
        {"1e05", 1e5},
        {"0.1", 0.1},
        {"0.1000000000000000055511151231257827", 0.1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"1.7976931348623157e308", kMax},
        {"-1.7976931348623157e308", -kMax},
        {"0.001e311", 1e308},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-310", 1e-310},
        // Too small for a double: rounds to a zero of the field's sign.
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"100000e-329", 0.0},
        {"0000000000000000000000001e-400", 0.0},
        {"0.0000001e-320", 0.0},
        {"1e-99999999999999999999", 0.0},
        {"0e99999999999999999999", 0.0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.field);
        const LoadResult result = ParseDataText(c.field);
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.matrix.Values.size(), 1u);
        EXPECT_EQ(Bits(result.matrix.Values[0]), Bits(c.value)) << result.matrix.Values[0] << " vs " << c.value;
    }
}

TEST(ReaderNumberTest, AnythingElseFailsTheFile) {
    const char* const cases[] = {
        ".",
        "+",
        "-",
        "+.",
        "-.",
        "e5",
        ".e5",
        "1e",
        "1e+",
        "1e-",
        "1E",
        "1.5.2",
        "1..5",
        "1 2",
        "- 1",
        "+-1",
        "--1",
        "++1",
        "1-",
        "1+",
        "1e5.5",
        "1e 5",
        "1e2e3",
        "inf",
        "-inf",
        "+inf",
        "INF",
        "infinity",
        "nan",
        "NaN",
        "-nan",
        "nan(1)",
        "0x10",
        "0X1p3",
        "0x1.8p1",
        "1'000",
        "1_000",
        "1.000.000",
        "1d5",
        "1f",
        "1L",
        "$1",
        "1%",
        "(1)",
        "\xD9\xA3",      // an Arabic-Indic digit three
        "\xEF\xBC\x91",  // a fullwidth digit one
        "1\xC2\xA0",     // followed by a no-break space
        "\xE3\x80\x80"
        "1",  // after an ideographic space
        "\x7F"
        "1",  // after a delete
        // Beyond the range of a double.
        "1e400",
        "-1e400",
        "1.7976931348623159e308",
        "1e99999999999999999999",
        "0.00001e314",
        "1000000000000000000000000000000000000000e300",
    };
    for (const char* field : cases) {
        SCOPED_TRACE(field);
        ExpectFailure(ParseDataText(field), LoadError::BadField, 1);
        ExpectFailure(ParseDataText(std::string("0,1\n2,") + field), LoadError::BadField, 2);
    }
}

// ---------------------------------------------------------------------------
// Line ends: LF, CR LF and lone CR files read alike, success or failure.

std::string WithLineEnd(std::string_view lf, std::string_view end) {
    std::string out;
    for (const char c : lf) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

void ExpectSameResult(const LoadResult& a, const LoadResult& b) {
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.matrix, b.matrix);
}

TEST(ReaderLineEndTest, LfCrLfAndCrFilesGiveTheSameResult) {
    const std::string_view files[] = {
        "1,2\n\n3,4,5\n6,7\n\n", "\n\n0.5,1\n-1,2", "1,2\n\n3,x\n", "1\n\n\n\n", "\n\n\n",
    };
    for (const std::string_view lf : files) {
        SCOPED_TRACE(std::string(lf));
        const LoadResult expected = ParseDataText(lf);
        ExpectSameResult(ParseDataText(WithLineEnd(lf, "\r\n")), expected);
        ExpectSameResult(ParseDataText(WithLineEnd(lf, "\r")), expected);
    }
    ExpectMatrix(ParseDataText(WithLineEnd(files[0], "\r\n")), 3, 2, {1, 2, 3, 4, 6, 7});
    ExpectFailure(ParseDataText(WithLineEnd(files[2], "\r")), LoadError::BadField, 3);
}

// Runs of line ends are taken eight bytes at a time: every CR LF, lone CR
// and lone LF in them counts one line, wherever the words and chunks fall.
// The line after the run is blamed by the sizing pass (a control byte) and by
// the reading pass (text), which count lines each on their own.
TEST(ReaderLineEndTest, RunsOfEmptyLinesCountEveryLine) {
    struct Case {
        const char* name;
        std::string run;  // after the row "1"
        int line;         // of the byte after the run
    };
    const Case cases[] = {
        {"Lf", std::string(100, '\n'), 101},
        {"CrLf", Repeat("\r\n", 100), 101},
        {"Cr", std::string(100, '\r'), 101},
        {"CrLfAtAnOddOffset", "\n\n\n" + Repeat("\r\n", 40), 44},
        // The row's CR and the run's first LF are one line end.
        {"CrThenLfs", "\r" + std::string(99, '\n'), 100},
        {"CrLfSplitAtTheRow", "\r" + Repeat("\n\r", 50) + "\n", 52},
        // CR LF, LF, then a CR followed by the next group's CR.
        {"Mixed", Repeat("\r\n\n\r", 50), 151},
        {"LfCrLfCr", "\n" + Repeat("\r\n\r", 30), 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [tail, error] : {std::pair{"x", LoadError::BadField}, std::pair{"\x01", LoadError::NotText}}) {
            const std::string text = "1" + c.run + tail;
            for (std::size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
                SCOPED_TRACE("chunk of " + std::to_string(chunk));
                ExpectFailure(ParseDataText(text, Chunked(chunk)), error, c.line);
            }
            ExpectFailure(ParseDataText(text), error, c.line);
        }
        ExpectMatrix(ParseDataText("1" + c.run + "2" + c.run), 2, 1, {1, 2});
        ExpectFailure(ParseDataText(c.run), LoadError::NoRows, 0);
    }
}

TEST(ReaderLineEndTest, ReadsNothingPastTheEndOfTheView) {
    const std::string buffer = "1,2\n3,4";
    ExpectMatrix(ParseDataText(std::string_view(buffer).substr(0, 5)), 2, 1, {1, 3});
}

// ---------------------------------------------------------------------------
// Limits: 200 columns, 32,767 rows.

std::string RowOf(int fields, int first, std::string_view beyond200 = {}) {
    std::string line;
    for (int k = 0; k < fields; ++k) {
        if (k > 0) line += ',';
        if (k >= 200 && !beyond200.empty()) {
            line += beyond200;
        } else {
            line += std::to_string(first + k);
        }
    }
    return line;
}

TEST(ReaderLimitsTest, ColumnsAreCappedAtTwoHundred) {
    struct Case {
        const char* name;
        std::string text;
        int columns;
    };
    const Case cases[] = {
        {"250PerLine", RowOf(250, 0) + "\n" + RowOf(250, 1000, "not a number") + "\n", 200},
        {"Exactly200", RowOf(200, 0) + "\n" + RowOf(200, 1000), 200},
        {"Exactly200WithTrailingComma", RowOf(200, 0) + ",\n" + RowOf(200, 1000) + ",", 200},
        {"201", RowOf(201, 0) + "\n" + RowOf(201, 1000), 200},
        {"199AfterLongerRow", RowOf(250, 0) + "\n" + RowOf(199, 1000), 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult result = ParseDataText(c.text);
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.matrix.RowUpper, 1);
        ASSERT_EQ(result.matrix.ColumnUpper, c.columns - 1);
        for (int k = 0; k < c.columns; ++k) {
            const auto column = static_cast<std::size_t>(k);
            ASSERT_EQ(result.matrix(0, column), k);
            ASSERT_EQ(result.matrix(1, column), 1000 + k);
        }
    }
}

std::string RowsOf(int rows, std::string_view lineEnd) {
    std::string text;
    for (int r = 0; r < rows; ++r) {
        text += std::to_string(r);
        text += ",-1";
        text += lineEnd;
    }
    return text;
}

TEST(ReaderLimitsTest, UpTo32767RowsLoadAndOneMoreFails) {
    struct Case {
        const char* name;
        int rows;
        std::string_view lineEnd;  // "\n\n" puts an empty line after every row
        LoadError error;
        int line;
    };
    const Case cases[] = {
        {"32767Rows", 32767, "\n", LoadError::None, 0},
        {"32767RowsBetweenEmptyLines", 32767, "\n\n", LoadError::None, 0},
        {"32768Rows", 32768, "\n", LoadError::TooManyRows, 32768},
        {"32768RowsBetweenEmptyLines", 32768, "\r\n\r\n", LoadError::TooManyRows, 65535},
        {"40000Rows", 40000, "\r", LoadError::TooManyRows, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult result = ParseDataText(RowsOf(c.rows, c.lineEnd));
        if (c.error != LoadError::None) {
            ExpectFailure(result, c.error, c.line);
            continue;
        }
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.matrix.RowUpper, 32766);
        EXPECT_EQ(result.matrix.ColumnUpper, 1);
        ASSERT_EQ(result.matrix.Values.size(), 2u * 32767u);
        for (std::size_t r = 0; r < 32767; ++r) {
            ASSERT_EQ(result.matrix(r, 0), static_cast<double>(r));
            ASSERT_EQ(result.matrix(r, 1), -1.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Chunks: the reader sees the file a chunk at a time, so every field, line
// end, UTF-8 sequence and byte-order mark may be split between two chunks.
// Each fixture reads the same at every chunk size.

TEST(ReaderChunkTest, EveryChunkSizeGivesTheSameResult) {
    struct Case {
        const char* name;
        std::string_view text;
        LoadResult expected;
    };
    const auto loaded = [](int rows, int columns, std::vector<double> values) {
        LoadResult result;
        result.matrix.RowUpper = static_cast<Index16>(rows - 1);
        result.matrix.ColumnUpper = static_cast<Index16>(columns - 1);
        result.matrix.Values = std::move(values);
        return result;
    };
    const auto failed = [](LoadError error, int line) {
        LoadResult result;
        result.error = error;
        result.line = line;
        return result;
    };
    const Case cases[] = {
        {"CrLfFieldsAndAnIgnoredNote",
         "\xEF\xBB\xBF"
         "1.25,-3e2,\x83\x81\x83\x82\r\n\r\n 0.5 ,\t7\r\n-0,1e-1,\xE6\x97\xA5\r\n",
         loaded(3, 2, {1.25, -300, 0.5, 7, -0.0, 0.1})},
        {"LoneCrAndLf", "12\r\r34\n\n56\r", loaded(3, 1, {12, 34, 56})},
        {"TrailingCommas", "1,2,\r\n3,4,\r\n", loaded(2, 2, {1, 2, 3, 4})},
        {"PartOfAByteOrderMark",
         "\xEF\xBB"
         "1",
         failed(LoadError::NotText, 1)},
        {"ByteOrderMarkLikeText", "\xEF\xBB\x80", failed(LoadError::BadField, 1)},
        {"Utf8InAUsedField", "1,2\r\n3,\xE6\x97\xA5", failed(LoadError::BadField, 2)},
        {"MalformedUtf8InAUsedField", "1,2\r\n3,\xE6\x97,x", failed(LoadError::NotText, 2)},
        {"TrailingCommaOnTheShortestRow", "1,2\r\n3,", loaded(2, 1, {1, 3})},
        {"EmptyUsedField", "1,2\r\n3,,4", failed(LoadError::BadField, 2)},
        {"ExponentSplit", "1e5\r\n2E-1", loaded(2, 1, {1e5, 0.2})},
        {"BadExponent", "1e5\r\n2E-", failed(LoadError::BadField, 2)},
        {"OnlyEmptyLines", "\xEF\xBB\xBF\r\n\r\n", failed(LoadError::NoRows, 0)},
        // Many commas to a word of eight bytes, and the end of the used
        // fields inside one.
        {"ShortFields", "1,22,333,4444,55555,6\r\n7,8,9,0,1,2,3,4,5",
         loaded(2, 6, {1, 22, 333, 4444, 55555, 6, 7, 8, 9, 0, 1, 2})},
        {"ControlBytesRightAfterTheUsedFields", "1,2\n3,4,5,6,\x01\x02\x83", loaded(2, 2, {1, 2, 3, 4})},
        {"ControlByteInTheLastUsedField", "1,2,3\n4,5,\x01,6,7,8", failed(LoadError::NotText, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk = 1; chunk <= c.text.size() + 1; ++chunk) {
            SCOPED_TRACE("chunk of " + std::to_string(chunk));
            ExpectSameResult(ParseDataText(c.text, Chunked(chunk)), c.expected);
        }
        ExpectSameResult(ParseDataText(c.text), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Long fields: a used field may be of any length. Leading zeros and blanks,
// trailing blanks, fraction digits and exponent digits are all taken, and
// digits past kKeptNumberDigits only count for whether they are zero. Each
// case runs with the field split between chunks and whole in one.

// The exact decimal expansion of `x`, without trailing zeros. A long double
// of 64 mantissa bits holds every midpoint between two doubles exactly.
std::string ExactDecimal(long double x) {
    std::string text(1200, '\0');
    const auto end = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, 1100).ptr;
    text.resize(static_cast<std::size_t>(end - text.data()));
    text.erase(text.find_last_not_of('0') + 1);
    return text;
}

std::size_t SignificantDigits(std::string_view text) {
    const std::size_t first = text.find_first_of("123456789");
    std::size_t digits = 0;
    for (std::size_t k = first; k < text.size(); ++k) {
        if (text[k] >= '0' && text[k] <= '9') ++digits;
    }
    return digits;
}

// A little less than `exact`, in a text far longer than the kept digits.
std::string JustBelow(std::string exact) {
    --exact.back();  // the last digit of an exact expansion is a 5
    return exact + std::string(5000, '9');
}

// Loads `field` as the second row of a one-column file, after an LF or CR LF
// line and before an LF or at the very end, at chunk sizes that split it.
void ExpectFieldLoadsAs(const std::string& field, double value) {
    for (const std::string& text : {"1\n" + field + "\n", "1\r\n" + field}) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, kReaderChunkBytes}) {
            SCOPED_TRACE("chunk of " + std::to_string(chunk));
            const LoadResult result = ParseDataText(text, Chunked(chunk));
            ASSERT_TRUE(result.ok()) << testing::PrintToString(result.error) << " on line " << result.line;
            ASSERT_EQ(result.matrix.Values.size(), 2u);
            EXPECT_EQ(result.matrix.Values[0], 1.0);
            EXPECT_EQ(Bits(result.matrix.Values[1]), Bits(value)) << result.matrix.Values[1] << " vs " << value;
        }
    }
}

TEST(ReaderLongFieldTest, ALongNumberReadsAsItsShortText) {
    const std::string zeros(5000, '0');
    const std::string spaces(5000, ' ');
    struct Case {
        const char* name;
        std::string field;
        double value;
    };
    const Case cases[] = {
        {"LeadingZeros", zeros + "1", 1},
        {"LeadingZerosBeforeThePoint", zeros + ".5", 0.5},
        {"LeadingZerosAfterTheSign", "-" + zeros + "25e-1", -2.5},
        {"TrailingFractionZeros", "1." + zeros, 1},
        {"ZerosAfterThePoint", "0." + zeros + "1e5001", 1},
        {"IntegerDigitsPastTheKeptOnes", "123" + zeros + "e-5002", 1.23},
        {"FractionDigitsPastTheKeptOnes", "0." + std::string(5000, '3'), 1.0 / 3},
        {"LongZero", zeros + "." + zeros, 0},
        {"LongNegativeZeroWithAHugeExponent", "-" + zeros + "e" + std::string(50, '9'), -0.0},
        {"LeadingSpaces", std::string(4100, ' ') + "1", 1},
        {"LeadingBlanks", Repeat(" \t", 2100) + "-2.5", -2.5},
        {"TrailingBlanks", "1" + Repeat("\t ", 3000), 1},
        {"BlanksAroundLeadingZeros", spaces + zeros + "7" + spaces, 7},
        {"ExponentLeadingZeros", "1e" + zeros + "5", 1e5},
        {"NegativeExponentLeadingZeros", "1E-" + zeros + "5", 1e-5},
        {"ExponentOfOnlyZeros", "2.5e+" + zeros, 2.5},
        {"HugeNegativeExponent", "1e-" + std::string(5000, '9'), 0},
        {"HugeExponentOfZero", "0e+" + std::string(5000, '9'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFieldLoadsAs(c.field, c.value);
    }
}

// Digits past the kept ones must still round the value: a midpoint between
// two doubles rounds to the even one, and any non-zero digit after it, however
// far, rounds away from it.
TEST(ReaderLongFieldTest, DigitsPastTheKeptOnesStillRound) {
    static_assert(std::numeric_limits<long double>::digits >= 64, "the midpoints below need a wider long double");
    constexpr double kMin = std::numeric_limits<double>::min();
    const double afterOne = std::nextafter(1.0, 2.0);
    // Between 1 and the double after it (odd): ties go down to 1.
    const std::string tieAtOne = ExactDecimal(1.0L + std::ldexp(1.0L, -53));
    // Between 1 + 2^-52 (odd) and 1 + 2^-51 (even): ties go up.
    const std::string tieAboveOne = ExactDecimal(1.0L + 3 * std::ldexp(1.0L, -53));
    // Between the largest subnormal (odd) and the smallest normal double: the
    // midpoint with the most significant digits any has.
    const std::string longestTie = ExactDecimal(std::ldexp(static_cast<long double>((1ULL << 53) - 1), -1075));
    ASSERT_EQ(SignificantDigits(tieAtOne), 54u);
    ASSERT_EQ(SignificantDigits(longestTie), 768u);
    ASSERT_LT(longestTie.size(), kMaxNumberFieldBytes);
    ASSERT_LT(768u, kKeptNumberDigits);

    const std::string zeros(5000, '0');
    struct Case {
        const char* name;
        std::string field;
        double value;
    };
    const Case cases[] = {
        {"Tie", tieAtOne, 1},
        {"TieWithZerosPastTheKeptDigits", tieAtOne + zeros, 1},
        {"AboveTheTieInTheLastKeptDigit", tieAtOne + std::string(kKeptNumberDigits - 55, '0') + "1", afterOne},
        {"AboveTheTieInTheFirstDroppedDigit", tieAtOne + std::string(kKeptNumberDigits - 54, '0') + "1", afterOne},
        {"AboveTheTieFarPastTheKeptDigits", tieAtOne + zeros + "1" + zeros, afterOne},
        {"TieToTheEvenAbove", tieAboveOne + zeros, std::nextafter(afterOne, 2.0)},
        {"JustBelowThatTie", JustBelow(tieAboveOne), afterOne},
        {"LongestTie", longestTie, kMin},
        {"JustBelowTheLongestTie", JustBelow(longestTie), std::nextafter(kMin, 0.0)},
        {"JustAboveTheLongestTie", longestTie + zeros + "1", kMin},
        // The same text converted where it lies, and first cut down.
        {"LongestTieAtTheInPlaceLimit", longestTie + std::string(kMaxNumberFieldBytes - longestTie.size(), ' '), kMin},
        {"LongestTiePastTheInPlaceLimit", std::string(kMaxNumberFieldBytes + 1 - longestTie.size(), ' ') + longestTie,
         kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFieldLoadsAs(c.field, c.value);
    }
}

// A long field that is no number fails like a short one; a byte that is not
// text fails the file however far into a used field it is.
TEST(ReaderLongFieldTest, ALongFieldThatIsNoNumberFails) {
    const std::string zeros(5000, '0');
    const std::string spaces(5000, ' ');
    struct Case {
        const char* name;
        std::string field;
        LoadError error;
    };
    const Case cases[] = {
        {"DigitsThenText", zeros + "x", LoadError::BadField},
        {"BlanksThenText", spaces + "x", LoadError::BadField},
        {"OnlyBlanks", spaces, LoadError::BadField},
        {"TwoNumbers", "1" + spaces + "2", LoadError::BadField},
        {"ExponentMarkWithoutDigits", zeros + "1e" + spaces, LoadError::BadField},
        {"ExponentSignWithoutDigits", zeros + "1e-", LoadError::BadField},
        {"PointAlone", spaces + ".", LoadError::BadField},
        {"SignAlone", spaces + "-", LoadError::BadField},
        {"SecondPoint", "1." + zeros + ".", LoadError::BadField},
        {"TooLarge", "1" + zeros, LoadError::BadField},
        {"TooLargeByItsExponent", "0." + zeros + "1e5310", LoadError::BadField},
        {"HugeExponent", zeros + "1e" + std::string(5000, '9'), LoadError::BadField},
        {"WellFormedUtf8", zeros + "\xC3\xA9", LoadError::BadField},
        {"ControlByte", zeros + std::string(1, '\0') + "1", LoadError::NotText},
        {"MalformedUtf8", zeros + "\xC3" + "1", LoadError::NotText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, kReaderChunkBytes}) {
            SCOPED_TRACE("chunk of " + std::to_string(chunk));
            ExpectFailure(ParseDataText("1\n" + c.field + "\n3", Chunked(chunk)), c.error, 2);
            ExpectFailure(ParseDataText("1\n" + c.field, Chunked(chunk)), c.error, 2);
        }
    }
}

// An ignored field is never held or converted, whatever its length.
TEST(ReaderLongFieldTest, AHugeIgnoredFieldIsSkipped) {
    const std::string text = "1,\0"s + std::string(100'000, '\x83') + "\n7";
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{1000}, kReaderChunkBytes}) {
        ExpectMatrix(ParseDataText(text, Chunked(chunk)), 2, 1, {1, 7});
    }
}

// ---------------------------------------------------------------------------
// Allocation failures: the buffer and the matrix are the load's only large
// allocations; either failing fails the load, and nothing leaves the reader.

TEST(ReaderAllocationTest, AFailedAllocationFailsTheLoad) {
    const std::string_view text = "1,2,3\n4,5,6\n";
    std::vector<std::size_t> sizes;
    ReaderOptions counting;
    counting.beforeAllocation = [&](std::size_t bytes) { sizes.push_back(bytes); };
    const LoadResult loaded = ParseDataText(text, counting);
    ExpectMatrix(loaded, 2, 3, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(sizes, (std::vector<std::size_t>{kReaderChunkBytes, 2 * 3 * sizeof(double)}));

    for (std::size_t failing = 0; failing < sizes.size(); ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing));
        std::size_t count = 0;
        ReaderOptions options;
        options.beforeAllocation = [&](std::size_t) {
            if (count++ == failing) throw std::bad_alloc();
        };
        ExpectFailure(ParseDataText(text, options), LoadError::OutOfMemory, 0);
    }
}

// The sizing pass stops where the row past the limit starts: nothing of it
// or after it is looked at, however long it is or whatever it holds.
TEST(ReaderLimitsTest, SizingStopsAtTheFirstRowPastTheLimit) {
    const std::string text = RowsOf(kMaxDataRows, "\n") + "\x01" + std::string(100'000, '\0') + "\n1,2\n";
    ExpectFailure(ParseDataText(text, Chunked(4096)), LoadError::TooManyRows, kMaxDataRows + 1);
}

// ---------------------------------------------------------------------------
// The path form.

class ReaderFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = std::filesystem::temp_directory_path() /
               ("kalimora_reader_test_" + std::to_string(getpid()) + "_" + std::to_string(seed()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir_ / "locked.csv", std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    std::filesystem::path Write(const std::string& name, std::string_view bytes) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::size_t OpenDescriptorCount() {
        const auto fds = std::filesystem::directory_iterator("/proc/self/fd");
        return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
    }

    std::filesystem::path dir_;
};

TEST_F(ReaderFileTest, ReadsARealFileLikeItsBytes) {
    const std::string_view bytes =
        "\xEF\xBB\xBF"
        "1,2\r\n\r\n3,4,x\r\n";
    const LoadResult result = LoadDataFile(Write("data.csv", bytes));
    ExpectMatrix(result, 2, 2, {1, 2, 3, 4});
    ExpectSameResult(result, ParseDataText(bytes));
}

TEST_F(ReaderFileTest, FileFailuresGiveNoMatrix) {
    ExpectFailure(LoadDataFile(Write("empty.csv", "")), LoadError::NoRows, 0);
    ExpectFailure(LoadDataFile(Write("bad.csv", "1,2\n\n1,,0\n")), LoadError::BadField, 3);
    ExpectFailure(LoadDataFile(dir_ / "missing.csv"), LoadError::CannotOpen, 0);
    ExpectFailure(LoadDataFile(dir_), LoadError::CannotOpen, 0);
    ExpectFailure(LoadDataFile(""), LoadError::CannotOpen, 0);
}

// A pipe or a device is refused before it is opened: reading one could block
// for ever or never reach an end.
TEST_F(ReaderFileTest, RefusesWhatIsNotARegularFile) {
    ExpectFailure(LoadDataFile("/dev/null"), LoadError::CannotOpen, 0);

    const std::filesystem::path fifo = dir_ / "pipe.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto pending = std::async(std::launch::async, [&fifo] { return LoadDataFile(fifo); });
    if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the reader is waiting on a pipe";
        // A writer that leaves at once gives the blocked reader its end.
        close(open(fifo.c_str(), O_WRONLY));
    }
    ExpectFailure(pending.get(), LoadError::CannotOpen, 0);
}

// Each pass opens the path anew. When it has come to name a pipe, a device
// or nothing between the passes, the load fails at once: it neither waits for
// a pipe's writer nor reads what is not a file.
TEST_F(ReaderFileTest, APathThatStopsNamingAFileBetweenThePassesFails) {
    struct Case {
        const char* name;
        void (*replace)(const std::filesystem::path& path);
    };
    const Case cases[] = {
        {"Fifo", [](const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"Directory", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
        {"LinkToADevice",
         [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"Nothing", [](const std::filesystem::path&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = Write("seam.csv", "1,2\n3,4\n");
        int opened = 0;
        ReaderOptions options;
        options.afterOpen = [&](int pass) {
            ++opened;
            if (pass == 1) {
                // The first pass reads on from what it opened.
                std::filesystem::remove(path);
                c.replace(path);
            }
        };
        const std::size_t before = OpenDescriptorCount();
        auto pending = std::async(std::launch::async, [&] { return LoadDataFile(path, options); });
        if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the second pass is waiting on a pipe";
            close(open(path.c_str(), O_WRONLY));
        }
        ExpectFailure(pending.get(), LoadError::CannotOpen, 0);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(OpenDescriptorCount(), before);
        std::filesystem::remove_all(path);
    }
}

TEST_F(ReaderFileTest, UnreadableFileCannotBeOpened) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root from reading";
    }
    const std::filesystem::path path = Write("locked.csv", "1,2\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    ExpectFailure(LoadDataFile(path), LoadError::CannotOpen, 0);
}

// Files under /proc report a size of 0, so the whole content must be read
// without trusting the size.
TEST_F(ReaderFileTest, ReadsPastAWrongSize) {
    const std::filesystem::path path = "/proc/sys/kernel/pid_max";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != 0) {
        GTEST_SKIP() << "no size-less file to read here";
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(text.size(), 1u);
    ExpectSameResult(LoadDataFile(path), ParseDataText(text));
    EXPECT_TRUE(LoadDataFile(path).ok());
}

// The sizing pass reads the size the file had when it was opened, the
// reading pass exactly what was sized: a file that grows, shrinks or takes
// another shape in the meantime fails instead of giving a mix of versions.
TEST_F(ReaderFileTest, AFileThatChangesWhileItIsReadFails) {
    struct Case {
        const char* name;
        int pass;  // the pass that has just opened the file when it changes
        std::string_view before;
        std::string_view after;
        LoadError error;
        int line;
    };
    const Case cases[] = {
        {"GrowsWhileSized", 1, "1,2\n3,4\n", "1,2\n3,4\n5,6\n", LoadError::Changed, 0},
        {"GrowsBeforeItIsRead", 2, "1,2\n3,4\n", "1,2\n3,4\n5,6\n", LoadError::Changed, 0},
        {"ShrinksWhileSized", 1, "1,2\n3,4\n5,6\n", "1,2\n", LoadError::Changed, 0},
        {"ShrinksBeforeItIsRead", 2, "1,2\n3,4\n5,6\n", "1,2\n", LoadError::Changed, 0},
        // The same size, another shape.
        {"RowCutShort", 2, "1,2\n3,4\n", "1,2\n34 \n", LoadError::Changed, 0},
        {"RowAdded", 2, "1,2\n3,4,5,6", "1,2\n3,4\n5,6", LoadError::Changed, 0},
        {"RowRemoved", 2, "1,2\n3,4\n", "1,2,3,4\n", LoadError::Changed, 0},
        {"NumberBecameText", 2, "1,2\n3,4\n", "1,2\n3,x\n", LoadError::BadField, 2},
        // Only the numbers changed: the file is read as it now is.
        {"SameShapeOtherNumbers", 2, "1,2\n3,4\n", "5,6\n7,8\n", LoadError::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = Write("changing.csv", c.before);
        int opened = 0;
        ReaderOptions options;
        options.afterOpen = [&](int pass) {
            ++opened;
            if (pass == c.pass) Write("changing.csv", c.after);
        };
        const std::size_t before = OpenDescriptorCount();
        const LoadResult result = LoadDataFile(path, options);
        EXPECT_EQ(OpenDescriptorCount(), before);
        if (c.error == LoadError::None) {
            ExpectMatrix(result, 2, 2, {5, 6, 7, 8});
        } else {
            ExpectFailure(result, c.error, c.line);
        }
        EXPECT_EQ(opened, c.pass == 1 ? 1 : 2);
    }
}

// The file is read through a small buffer: it may change size between two
// chunks, and a file larger than a chunk reads like its bytes.
TEST_F(ReaderFileTest, ReadsInChunks) {
    const std::string bytes = RowsOf(3000, "\r\n") + "1,2,\x83\x81";
    ExpectSameResult(LoadDataFile(Write("big.csv", bytes), Chunked(4093)), ParseDataText(bytes));
    ExpectMatrix(LoadDataFile(Write("small.csv", "1,2\r\n3,4\r\n"), Chunked(1)), 2, 2, {1, 2, 3, 4});
}

TEST_F(ReaderFileTest, AFailedAllocationFailsTheLoadAndClosesTheFile) {
    const std::filesystem::path path = Write("data.csv", "1,2\n3,4\n");
    const std::size_t before = OpenDescriptorCount();
    ReaderOptions options;
    options.beforeAllocation = [](std::size_t bytes) {
        if (bytes == 2 * 2 * sizeof(double)) throw std::bad_alloc();  // the matrix, with the file sized
    };
    ExpectFailure(LoadDataFile(path, options), LoadError::OutOfMemory, 0);
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(LoadDataFile(path).ok());
}

TEST_F(ReaderFileTest, LeavesNoFileOpen) {
    const std::filesystem::path good = Write("good.csv", "1,2\n3,4\n");
    const std::filesystem::path bad = Write("bad.csv", "1,x\n");
    const std::filesystem::path binary = Write("binary.csv", "1\0"sv);
    const std::size_t before = OpenDescriptorCount();
    for (int k = 0; k < 20; ++k) {
        EXPECT_TRUE(LoadDataFile(good).ok());
        EXPECT_FALSE(LoadDataFile(bad).ok());
        EXPECT_FALSE(LoadDataFile(binary).ok());
        EXPECT_FALSE(LoadDataFile(dir_ / "missing.csv").ok());
        EXPECT_FALSE(LoadDataFile(dir_).ok());
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace kalimora
