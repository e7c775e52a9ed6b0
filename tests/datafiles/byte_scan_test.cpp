/*
 * Checks the scanners of byte_scan.h, which step over runs of bytes and hand back the place where
 * they stop, or mark matching bytes in an eight-byte word. Line-end skipping is held against a
 * plain byte loop, with hand-counted cases first and then random text; the other scanners get
 * small tables or a sweep over the 256 byte values. Results are compared as offsets from the start
 * of the text. Two kinds of state outlive a call and are tested for it: flags passed by reference,
 * and the hits an EndFinder remembers.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "datafiles/byte_scan.h"

namespace kalimora::reading {
namespace {

// The byte-at-a-time rule the word-at-a-time SkipLineEnds must match.
struct LineEndScan {
    // Offset of the first byte that is no line end, or the text's size when there is none.
    std::size_t stop;
    int lines;
    // True when the last byte taken was a CR, so that an LF coming next, perhaps in another chunk,
    // belongs to a line end already counted.
    bool afterCr;
};

LineEndScan ReferenceLineEnds(std::string_view text, bool afterCr) {
    LineEndScan scan{0, 0, afterCr};
    for (; scan.stop < text.size(); ++scan.stop) {
        const char c = text[scan.stop];
        if (c == '\n') {
            // The CR of a CR LF has already counted the line, so its LF adds nothing: "\r\n" gives
            // 1 + 0, while "\n\r" gives 1 + 1.
            scan.lines += scan.afterCr ? 0 : 1;
            scan.afterCr = false;
        } else if (c == '\r') {
            ++scan.lines;
            scan.afterCr = true;
        } else {
            // Leaves afterCr as it stands: the stopping byte is not taken, so "1\n" entered with
            // afterCr true ends as {0, 0, true}.
            break;
        }
    }
    return scan;
}

// SkipLineEnds adds to a running line number, so the count starts at 1 and 1 is taken off again.
// It also updates afterCr, here the function's own copy, which must be read after the call.
LineEndScan RunSkipLineEnds(std::string_view text, bool afterCr) {
    int line = 1;
    const char* stop = SkipLineEnds(text.data(), text.data() + text.size(), afterCr, line);
    return {static_cast<std::size_t>(stop - text.data()), line - 1, afterCr};
}

TEST(ByteScanTest, SkipLineEndsCountsEachLineEndOnce) {
    struct Case {
        const char* name;
        std::string_view text;
        bool afterCr;
        LineEndScan want;
    };
    // Expected values are {stop, lines, afterCr}. In "word of LF CRs" the first LF counts one, and
    // so does each of the four CRs, while the three LFs between CRs count nothing: 5. Entered
    // after a CR, the first LF is free as well, which leaves 4. With a CR as the eighth byte, the
    // LF after it must still be joined to it across the word boundary: 7 + 1 + 0 + 1 = 9.
    const Case cases[] = {
        {"empty", "", false, {0, 0, false}},
        {"word of LFs", "\n\n\n\n\n\n\n\n1", false, {8, 8, false}},
        {"word of LFs after a CR", "\n\n\n\n\n\n\n\n", true, {8, 7, false}},
        {"word of CR LFs", "\r\n\r\n\r\n\r\n", false, {8, 4, false}},
        {"word of LF CRs", "\n\r\n\r\n\r\n\r", false, {8, 5, true}},
        {"LF CRs after a CR", "\n\r\n\r\n\r\n\r", true, {8, 4, true}},
        {"lone CRs", "\r\r\r\r\r\r\r\r\r", false, {9, 9, true}},
        {"CR at a word's end, LF after it", "\n\n\n\n\n\n\n\r\n\n", false, {10, 9, false}},
        {"stops at content in a word", "\r\n\r\nx\r\n\r\n", false, {4, 2, false}},
        {"stops at once", "1\n", true, {0, 0, true}},
    };
    for (const Case& c : cases) {
        const LineEndScan got = RunSkipLineEnds(c.text, c.afterCr);
        EXPECT_EQ(got.stop, c.want.stop) << c.name;
        EXPECT_EQ(got.lines, c.want.lines) << c.name;
        EXPECT_EQ(got.afterCr, c.want.afterCr) << c.name;
    }
}

TEST(ByteScanTest, SkipLineEndsMatchesTheByteRuleOnAnyMix) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const char kBytes[] = {'\r', '\n', '\n', 'x'};
    for (int trial = 0; trial < 4000; ++trial) {
        std::string text(random() % 40, '\n');
        // Even trials draw only CR and LF, for long unbroken runs of up to 39 bytes; odd trials
        // draw from all four entries, so an 'x' soon ends the run.
        for (char& c : text) c = kBytes[random() % (trial % 2 == 0 ? 2 : 4)];
        for (const bool afterCr : {false, true}) {
            const LineEndScan want = ReferenceLineEnds(text, afterCr);
            const LineEndScan got = RunSkipLineEnds(text, afterCr);
            ASSERT_EQ(got.stop, want.stop) << testing::PrintToString(text) << afterCr;
            ASSERT_EQ(got.lines, want.lines) << testing::PrintToString(text) << afterCr;
            ASSERT_EQ(got.afterCr, want.afterCr) << testing::PrintToString(text) << afterCr;
        }
    }
}

TEST(ByteScanTest, SkipLineEndsSaturatesTheLineNumber) {
    const std::string text(16, '\n');
    bool afterCr = false;
    // Sixteen LFs from INT_MAX - 3 would overflow the int, which is undefined behaviour; the count
    // has to stay at INT_MAX instead.
    int line = INT_MAX - 3;
    SkipLineEnds(text.data(), text.data() + text.size(), afterCr, line);
    EXPECT_EQ(line, INT_MAX);
}

TEST(ByteScanTest, SkipPlainStopsAtTheFirstByteThatIsNotPlain) {
    // Every byte value at every place of a run longer than two words.
    constexpr std::size_t kRun = 24;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (std::size_t at = 0; at < kRun; ++at) {
            std::string text(kRun, '7');
            text[at] = c;
            const auto stop = static_cast<std::size_t>(SkipPlain(text.data(), text.data() + text.size()) - text.data());
            // A plain byte put among the '7's does not end the run, so the scan reaches kRun; any
            // other class must stop it exactly at `at`.
            ASSERT_EQ(stop, ClassOf(c) == Plain ? kRun : at) << "byte " << b << " at " << at;
        }
    }
}

TEST(ByteScanTest, ByteClasses) {
    struct Case {
        char c;
        ByteClass want;
    };
    // Holds the edges between classes: 0x1F is Control but the space after it Plain, and 0x7F is
    // Plain but 0x80 NonAscii. Tab is Plain although it lies among the control codes.
    const Case cases[] = {{'0', Plain},         {' ', Plain},    {'\t', Plain},   {'~', Plain},
                          {'\x7F', Plain},      {',', Comma},    {'\r', CarriageReturn},
                          {'\n', LineFeed},     {'\0', Control}, {'\x1F', Control},
                          {'\x80', NonAscii},   {'\xFF', NonAscii}};
    for (const Case& c : cases) EXPECT_EQ(ClassOf(c.c), c.want) << static_cast<int>(c.c);
}

TEST(ByteScanTest, BytesEqualToMarksExactlyTheEqualBytes) {
    for (int target = 0; target < 256; ++target) {
        const char c = static_cast<char>(target);
        for (int other = 0; other < 256; ++other) {
            // Bytes 1 and 6 are the target, the others `other`.
            std::string bytes(8, static_cast<char>(other));
            bytes[1] = bytes[6] = c;
            const std::uint64_t mask = BytesEqualTo(LoadWord(bytes.data()), c);
            std::uint64_t want = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                // A match sets the top bit of its byte, and byte k of the text lies at bits 8k and
                // up. With only bytes 1 and 6 equal, the mask is 0x0080000000008000. Trying each
                // pair of values would show a neighbour marked by mistake, as a carry between
                // bytes can do.
                if (bytes[k] == c) want |= std::uint64_t{0x80} << (8 * k);
            }
            ASSERT_EQ(mask, want) << target << " among " << other;
            ASSERT_EQ(CountHighBits(mask), other == target ? 8 : 2);
        }
    }
}

TEST(ByteScanTest, DigitZeroAndBlankSkips) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t zerosStop;
        std::size_t digitsStop;
        bool nonZero;
        std::size_t blanksStop;
    };
    const Case cases[] = {
        {"empty", "", 0, 0, false, 0},
        {"zeros in words", "0000000000000000001,", 18, 19, true, 0},
        {"zeros only", "00000000000", 11, 11, false, 0},
        {"digit past a word", "123456789", 0, 9, true, 0},
        {"digit bounds", "0/0:", 1, 1, false, 0},
        {"blanks in words", "  \t     \t \t  \t 1", 0, 0, false, 15},
        {"blank then digit", " 0", 0, 0, false, 1},
    };
    for (const Case& c : cases) {
        const char* const begin = c.text.data();
        const char* const end = begin + c.text.size();
        EXPECT_EQ(SkipZeros(begin, end) - begin, c.zerosStop) << c.name;
        // SkipDigits sets this flag but does not clear it, so each case needs a fresh false.
        bool nonZero = false;
        EXPECT_EQ(SkipDigits(begin, end, nonZero) - begin, c.digitsStop) << c.name;
        EXPECT_EQ(nonZero, c.nonZero) << c.name;
        EXPECT_EQ(SkipBlanks(begin, end) - begin, c.blanksStop) << c.name;
    }
    // A non-zero digit once seen stays seen.
    bool nonZero = true;
    const std::string_view zeros = "000";
    SkipDigits(zeros.data(), zeros.data() + zeros.size(), nonZero);
    EXPECT_TRUE(nonZero);
}

TEST(ByteScanTest, EndFinderGivesTheNearestLineEndFromEachPosition) {
    const std::string_view text = "ab\ncd\r\nef\rgh";
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    EndFinder ends;
    // Cursors that move forward, as the passes move them, over one chunk.
    struct Step {
        std::size_t from;
        std::size_t want;
    };
    // The line ends lie at offsets 2, 5, 6 and 9. From 3 the nearest is the CR at 5; from 6 it is
    // the LF of that same CR LF; from 10 there is none, so the answer is the end, 12. The offsets
    // must rise, because the finder keeps hits from earlier calls.
    for (const Step step : {Step{0, 2}, Step{1, 2}, Step{3, 5}, Step{6, 6}, Step{7, 9}, Step{10, 12}}) {
        EXPECT_EQ(ends.LineEnd(begin + step.from, end) - begin, step.want) << step.from;
    }
    // A new chunk forgets the old one's hits.
    const std::string_view next = "\n";
    ends.Reset();
    EXPECT_EQ(ends.LineEnd(next.data(), next.data() + next.size()), next.data());
}

}  // namespace
}  // namespace kalimora::reading
