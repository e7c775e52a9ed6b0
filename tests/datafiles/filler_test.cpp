/*
 * Checks the step that turns text into numbers: Filler writes the fields of a text into a matrix
 * whose size is already known, and LongNumber reads one number that arrives in pieces. The same
 * text is fed again with other chunk sizes and must give the same result, since a chunk may end
 * inside a number, a run of blanks or a line end. Helpers drive each class through its order of
 * calls and turn the outcome into plain values to compare.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/filler.h"

namespace kalimora::reading {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct Filled {
    std::vector<double> values;
    LoadError error = LoadError::None;
    int line = 0;
};

// Fills a rows x columns matrix from `text` fed in chunks of `chunk` bytes.
Filled FillInChunks(std::string_view text, std::size_t rows, std::size_t columns, std::size_t chunk) {
    Filled filled;
    // The filler writes through a raw pointer into this vector, so it gets its full size first and
    // is not resized while the filler is in use.
    filled.values.assign(rows * columns, 0.0);
    Filler filler(filled.values.data(), rows, columns);
    bool going = true;
    for (std::size_t at = 0; going && at < text.size(); at += chunk) {
        const std::size_t size = std::min(chunk, text.size() - at);
        going = filler.Feed(text.data() + at, text.data() + at + size);
    }
    // Finish is called only when no Feed has stopped. It is where a text that ends too early
    // shows: "1\n" for two rows fails here with Changed. For an empty text it is the only call.
    if (going) going = filler.Finish();
    // Stopping and having an error must go together, whichever call stopped.
    EXPECT_EQ(going, filler.Error() == LoadError::None);
    filled.error = filler.Error();
    filled.line = filler.Line();
    return filled;
}

struct FillerCase {
    const char* name;
    std::string text;
    std::size_t rows;
    std::size_t columns;
    std::vector<double> values;  // when it fills
    LoadError error = LoadError::None;
    int line = 0;  // of a BadField
};

class FillerTest : public testing::TestWithParam<FillerCase> {};

TEST_P(FillerTest, FillsOrStopsTheSameInAnyChunks) {
    const FillerCase& c = GetParam();
    // Runs from single bytes to the whole text in one chunk; the max gives an empty text one round
    // too.
    for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(c.text.size(), 1); ++chunk) {
        const Filled filled = FillInChunks(c.text, c.rows, c.columns, chunk);
        ASSERT_EQ(filled.error, c.error) << "chunk " << chunk;
        if (c.error == LoadError::None) {
            ASSERT_EQ(filled.values, c.values) << "chunk " << chunk;
        } else if (c.error == LoadError::BadField) {
            // A line is checked for BadField alone, as the Changed cases name none.
            ASSERT_EQ(filled.line, c.line) << "chunk " << chunk;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FillerTest,
    testing::Values(
        FillerCase{"Square", "1,2\n3,4\n", 2, 2, {1, 2, 3, 4}},
        FillerCase{"FieldsPastTheColumnsSkipped", "1,2,x\xFF\n3,4,\x01\n", 2, 2, {1, 2, 3, 4}},
        FillerCase{"EmptyLinesSkipped", "\r\n\n1\r\r2", 2, 1, {1, 2}},
        FillerCase{"BlanksSignsExponents", " -1.5e1 ,\t+.25\t,5.,1E-2\n", 1, 4, {-15, 0.25, 5, 0.01}},
        FillerCase{"LongFieldCutToItsDigits", std::string(5000, ' ') + std::string(5001, '0') + "1e3\n", 1, 1,
                   {1000}},
        FillerCase{"NotANumber", "1,2\n3,x\n", 2, 2, {}, LoadError::BadField, 2},
        FillerCase{"EmptyUsedField", "1,\n", 1, 2, {}, LoadError::BadField, 1},
        FillerCase{"EmptyLastField", "1,", 1, 2, {}, LoadError::BadField, 1},
        FillerCase{"GarbageAfterNumber", "\n\n12a\n", 1, 1, {}, LoadError::BadField, 3},
        FillerCase{"TooLarge", "1e309\n", 1, 1, {}, LoadError::BadField, 1},
        FillerCase{"Infinity", "inf\n", 1, 1, {}, LoadError::BadField, 1},
        FillerCase{"ARowTooMany", "1\n2\n", 1, 1, {}, LoadError::Changed},
        FillerCase{"ARowTooFew", "1\n", 2, 1, {}, LoadError::Changed},
        FillerCase{"ARowCutShort", "1\n2,3\n", 2, 2, {}, LoadError::Changed},
        FillerCase{"LastRowCutShort", "1,2\n3", 2, 2, {}, LoadError::Changed}),
    [](const testing::TestParamInfo<FillerCase>& param) { return std::string(param.param.name); });

// A field of LongNumber's grammar, fed whole and a byte at a time; the
// value's bits, or nothing when it is no number.
std::optional<std::uint64_t> ReadLong(std::string_view field, std::size_t piece) {
    LongNumber number;
    number.Start();
    for (std::size_t at = 0; at < field.size(); at += piece) {
        const char* const begin = field.data() + at;
        const char* const end = begin + std::min(piece, field.size() - at);
        if (number.Feed(begin, end) != end) return std::nullopt;  // refused, or a field end in the middle
        // Asked after each piece, since Feed may reach the end of a piece although the number has
        // already failed.
        if (number.Failed()) return std::nullopt;
    }
    double value = 0;
    // Finish refuses what is only wrong once the field is over, such as "1e" without digits, or
    // too large, such as "1e309".
    if (!number.Finish(value)) return std::nullopt;
    EXPECT_FALSE(number.Active());
    // Comparing bits keeps -0.0 apart from 0.0, which == would call equal.
    return std::bit_cast<std::uint64_t>(value);
}

TEST(LongNumberTest, TakesTheGrammarPieceByPiece) {
    struct Case {
        const char* name;
        std::string field;
        std::optional<double> want;
    };
    // A 1 followed by kKeptNumberDigits + 100 zeros; the case below scales it back by an exponent
    // of that same size, so the value is 1 only if the digits that are not kept still count as
    // places.
    std::string manyDigits(kKeptNumberDigits + 101, '0');
    manyDigits.front() = '1';
    // In "sticky digit rounds up", 9007199254740993 lies midway between two doubles and would
    // round to the even 9007199254740992. The 1 after 900 zeros puts the value just above the
    // midpoint, so it must give ...994.
    const Case cases[] = {
        {"plain", "12", 12.0},
        {"blanks sign exponent", "  +00012.3400e+02  ", 1234.0},
        {"fraction only", "-.5", -0.5},
        {"point last", "5.", 5.0},
        {"negative zero", "-0", -0.0},
        {"zero with a huge exponent", "0e99999999999999999999999", 0.0},
        {"leading fraction zeros", "0.000000000000000000000000000001", 1e-30},
        {"digits past the kept ones", manyDigits + "e-" + std::to_string(manyDigits.size() - 1), 1.0},
        {"sticky digit rounds up", "9007199254740993"s + std::string(900, '0') + "1e-901", 9007199254740994.0},
        {"subnormal", "4.9e-324", 4.9e-324},
        {"underflow to zero", "1e-400", 0.0},
        {"overflow", "1e309", std::nullopt},
        {"lone point", ".", std::nullopt},
        {"exponent without digits", "1e", std::nullopt},
        {"exponent sign without digits", "1e+", std::nullopt},
        {"sign then blank", "- 1", std::nullopt},
        {"two numbers", "1 2", std::nullopt},
        {"letters", "0x10", std::nullopt},
        {"blanks only", "   ", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::uint64_t> want =
            c.want ? std::optional<std::uint64_t>(std::bit_cast<std::uint64_t>(*c.want)) : std::nullopt;
        // The piece is longer than the field, so a single Feed takes it all.
        EXPECT_EQ(ReadLong(c.field, c.field.size() + 1), want) << c.name << " whole";
        EXPECT_EQ(ReadLong(c.field, 1), want) << c.name << " byte by byte";
        EXPECT_EQ(ReadLong(c.field, 7), want) << c.name << " in sevens";
    }
}

TEST(LongNumberTest, StopsAtTheFieldsEnd) {
    for (const std::string_view text : {"12,3"sv, "12\r"sv, " 1e5 \n"sv, "1.5,"sv}) {
        LongNumber number;
        number.Start();
        const char* const stop = number.Feed(text.data(), text.data() + text.size());
        // Feed stops on the comma or line end without taking it. That is the last byte of each
        // text but "12,3", where one more byte follows, hence 2.
        EXPECT_EQ(stop, text.data() + text.size() - (text.back() == '3' ? 2 : 1)) << text;
        EXPECT_FALSE(number.Failed()) << text;
        double value = 0;
        // The number must be complete at that point, with trailing blanks allowed, as in " 1e5
        // \n".
        EXPECT_TRUE(number.Finish(value)) << text;
    }
}

}  // namespace
}  // namespace kalimora::reading
