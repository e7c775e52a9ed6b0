/*
 * Feeds small texts to the sizer piece by piece and checks the shape it reports: rows, columns,
 * error and error line. Each table case is replayed at every chunk size from one byte up to the
 * whole text, so a result that depended on where the input was split would fail at some size. A
 * separate test fills the sizer to its row limit and then goes past it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "datafiles/sizer.h"

namespace kalimora::reading {
namespace {

// The shape of `text` fed to one sizer in chunks of `chunk` bytes.
Shape SizeInChunks(std::string_view text, std::size_t chunk) {
    Sizer sizer;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        const std::size_t size = std::min(chunk, text.size() - at);
        // A false from Feed ends the reading, and the result is taken without Finish. Otherwise
        // Finish must return true, even when the result then carries an error such as NoRows.
        if (!sizer.Feed(text.data() + at, text.data() + at + size)) return sizer.Result();
    }
    EXPECT_TRUE(sizer.Finish());
    return sizer.Result();
}

struct SizerCase {
    const char* name;
    std::string text;
    int rows;
    int columns;
    LoadError error = LoadError::None;
    int line = 0;
};

class SizerTest : public testing::TestWithParam<SizerCase> {};

// Whatever the chunks, the same shape: the sizer's state carries every
// split, inside a word, a CR LF or a UTF-8 sequence.
TEST_P(SizerTest, GivesTheShapeInAnyChunks) {
    const SizerCase& c = GetParam();
    // The lower bound of 1 gives the empty text one round, in which Feed is never called.
    for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(c.text.size(), 1); ++chunk) {
        const Shape shape = SizeInChunks(c.text, chunk);
        ASSERT_EQ(shape.error, c.error) << "chunk " << chunk;
        ASSERT_EQ(shape.line, c.line) << "chunk " << chunk;
        if (c.error == LoadError::None) {
            ASSERT_EQ(shape.rows, c.rows) << "chunk " << chunk;
            ASSERT_EQ(shape.columns, c.columns) << "chunk " << chunk;
        }
    }
}

std::string Fields(int count) {
    std::string row = "1";
    for (int k = 1; k < count; ++k) row += ",1";
    return row + "\n";
}

// A bad byte counts only if its field survives the final column count: in "1,\x01\n2\n" the second
// row cuts the shape to one column, which drops the error met in column two. When several used
// columns hold one, the earliest line is reported, not the leftmost column.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SizerTest,
    testing::Values(
        SizerCase{"Square", "1,2\n3,4\n", 2, 2}, SizerCase{"ShortestRowWins", "1,2,3\n4,5\n6,7,8\n", 3, 2},
        SizerCase{"TrailingCommaNotCounted", "1,2,\n3,4\n", 2, 2},
        SizerCase{"EmptyFieldAfterCommaCounted", "1,2,,\n", 1, 3},
        SizerCase{"EmptyLinesAreNoRows", "\n\r\n\r1\n\n", 1, 1}, SizerCase{"NoTerminator", "1,2", 1, 2},
        SizerCase{"LongWordsOfFields", "12345678,12345678,12345678\n1234567890123456,1\n", 2, 2},
        SizerCase{"BlanksAndTabs", " 1\t, 2 \n", 1, 2}, SizerCase{"ColumnsCapped", Fields(250), 1, kMaxColumns},
        SizerCase{"Nothing", "", 0, kMaxColumns, LoadError::NoRows},
        SizerCase{"OnlyLineEnds", "\r\n\r\n\n\r", 0, kMaxColumns, LoadError::NoRows},
        SizerCase{"ControlInUsedField", "1,2\n3,\x01\n", 0, 0, LoadError::NotText, 2},
        SizerCase{"ControlPastUsedFields", "1\n2,\x01\n", 2, 1},
        SizerCase{"ControlInFieldLaterCut", "1,\x01\n2\n", 2, 1},
        SizerCase{"ControlAfterCrLfLines", "1\r\n\r\n\x02\r\n", 0, 0, LoadError::NotText, 3},
        SizerCase{"EarliestLineAmongFields", "1,2,\x01\n\x01,2,3\n", 0, 0, LoadError::NotText, 1},
        SizerCase{"WellFormedUtf8", "1,\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\n", 1, 2},
        SizerCase{"CutUtf8Sequence", "1,\xE3\x81\n", 0, 0, LoadError::NotText, 1},
        SizerCase{"OverlongForm", "\xE0\x80\x80\n", 0, 0, LoadError::NotText, 1},
        SizerCase{"Surrogate", "\xED\xA0\x80\n", 0, 0, LoadError::NotText, 1},
        SizerCase{"PastU10FFFF", "\xF4\x90\x80\x80\n", 0, 0, LoadError::NotText, 1},
        SizerCase{"LoneContinuation", "\x80\n", 0, 0, LoadError::NotText, 1},
        SizerCase{"MalformedPastUsedFields", "1\n2,\xFF\n", 2, 1}),
    [](const testing::TestParamInfo<SizerCase>& param) { return std::string(param.param.name); });

TEST(SizerLimitTest, StopsAtTheFirstRowPastTheLimit) {
    std::string text;
    for (int row = 0; row < kMaxDataRows; ++row) text += "1\n";
    Sizer sizer;
    ASSERT_TRUE(sizer.Feed(text.data(), text.data() + text.size()));
    const std::string_view more = "\n\n2\n3\n";
    EXPECT_FALSE(sizer.Feed(more.data(), more.data() + more.size()));
    const Shape shape = sizer.Result();
    EXPECT_EQ(shape.error, LoadError::TooManyRows);
    // The two empty lines advance the line number but not the row count, so the row "2" that
    // breaks the limit stands on line kMaxDataRows + 3.
    EXPECT_EQ(shape.line, kMaxDataRows + 3);
}

}  // namespace
}  // namespace kalimora::reading
