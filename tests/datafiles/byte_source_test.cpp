/*
 * Checks the steps that carry bytes from a source to a reading pass. StreamStart sits in front of
 * a pass and drops a leading byte-order mark, RunPass pulls chunks from a ByteSource into the
 * caller's buffer and feeds them on, and FileSource supplies the bytes of a real file.
 * RecordingPass and ScriptedSource take the two ends of that path, so a test can choose where the
 * pass stops or the source fails and then see exactly which bytes got through.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/byte_source.h"

namespace kalimora::reading {
namespace {

using namespace std::string_literals;

// A pass that keeps what it is given; it stops when it meets `stopAt`.
struct RecordingPass {
    std::string bytes;
    int feeds = 0;
    bool finished = false;
    // NUL means the pass does not stop, so NUL itself cannot serve as the stop byte.
    char stopAt = '\0';
    bool finishResult = true;

    // The chunk is kept before the search, so the bytes that caused a stop show up in `bytes` too.
    // The search covers everything received so far, which lets a stop persist on later calls.
    bool Feed(const char* p, const char* end) {
        ++feeds;
        bytes.append(p, end);
        return stopAt == '\0' || bytes.find(stopAt) == std::string::npos;
    }
    // Records the call even when the result is false, so a test can tell a pass that refused at
    // its end from one whose Finish was not reached.
    bool Finish() {
        finished = true;
        return finishResult;
    }
};

TEST(StreamStartTest, TakesAwayOnlyAWholeMarkAtTheStart) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string want;
    };
    // Literals such as "\xEF\xBB\xBF" "1" are split because a hex escape takes in all the hex
    // digits that follow it: "\xBF1" would be one escape, too large for a char.
    const Case cases[] = {
        {"no mark", {"1,2"}, "1,2"},
        {"mark", {"\xEF\xBB\xBF" "1"}, "1"},
        {"mark split byte by byte", {"\xEF", "\xBB", "\xBF", "1"}, "1"},
        {"mark alone", {"\xEF\xBB\xBF"}, ""},
        {"second mark is text", {"\xEF\xBB\xBF\xEF\xBB\xBF"}, "\xEF\xBB\xBF"},
        {"part of a mark then text", {"\xEF\xBB", "x"}, "\xEF\xBBx"},
        {"part of a mark at the end", {"\xEF", "\xBB"}, "\xEF\xBB"},
        {"wrong third byte", {"\xEF\xBB\xBE"}, "\xEF\xBB\xBE"},
        {"nothing", {}, ""},
        {"empty chunks", {"", "\xEF\xBB\xBF", "", "2"}, "2"},
    };
    for (const Case& c : cases) {
        RecordingPass pass;
        StreamStart<RecordingPass> start(pass);
        for (const std::string& chunk : c.chunks) {
            ASSERT_TRUE(start.Feed(chunk.data(), chunk.data() + chunk.size())) << c.name;
        }
        // A stream that ends inside a possible mark gets its held bytes back only here: after the
        // chunks EF and BB, the pass receives both during Finish.
        EXPECT_TRUE(start.Finish()) << c.name;
        EXPECT_EQ(pass.bytes, c.want) << c.name;
        EXPECT_TRUE(pass.finished) << c.name;
    }
}

TEST(StreamStartTest, PassesOnAStopOfThePass) {
    // A stop on the given-back part of a mark, on a chunk, and at the end.
    {
        RecordingPass pass;
        pass.stopAt = '\xEF';
        StreamStart<RecordingPass> start(pass);
        const std::string chunk = "\xEF\xBB" "1";
        EXPECT_FALSE(start.Feed(chunk.data(), chunk.data() + chunk.size()));
        // The "1" is missing because the held EF BB goes to the pass first, and its stop keeps the
        // rest of the chunk back.
        EXPECT_EQ(pass.bytes, "\xEF\xBB");
    }
    {
        RecordingPass pass;
        pass.stopAt = '\xEF';
        StreamStart<RecordingPass> start(pass);
        const std::string chunk = "\xEF";
        // A lone EF may still begin a mark, so it is held and the pass has nothing to stop on yet.
        // Finish hands it over, meets the stop and must then leave the pass's own Finish uncalled.
        ASSERT_TRUE(start.Feed(chunk.data(), chunk.data() + chunk.size()));
        EXPECT_FALSE(start.Finish());
        EXPECT_FALSE(pass.finished);
    }
    {
        RecordingPass pass;
        pass.finishResult = false;
        StreamStart<RecordingPass> start(pass);
        EXPECT_FALSE(start.Finish());
        EXPECT_TRUE(pass.finished);
    }
}

// A source that hands out `bytes` in pieces of at most `piece`, then fails
// or ends.
class ScriptedSource final : public ByteSource {
public:
    ScriptedSource(std::string bytes, std::size_t piece, bool failsAtEnd)
        : bytes_(std::move(bytes)), piece_(piece), failsAtEnd_(failsAtEnd) {}
    bool Open() override { return true; }
    std::optional<std::uintmax_t> Size() const override { return std::nullopt; }
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min({size, piece_, bytes_.size() - position_});
        bytes_.copy(buffer, count, position_);
        position_ += count;
        // Failure shows only on a read that yields nothing, so the bytes before it are all
        // delivered first.
        failed_ = count == 0 && failsAtEnd_;
        return count;
    }
    bool Failed() const override { return failed_; }
    void Close() override {}

private:
    std::string bytes_;
    std::size_t piece_;
    bool failsAtEnd_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

TEST(RunPassTest, HoldsTheSourceToItsSize) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::uintmax_t> limit;
        bool failsAtEnd;
        char stopAt;
        LoadError sourceError;
        bool stopped;
        std::uintmax_t consumed;
    };
    // `consumed` counts whole chunks handed to the pass. With two-byte chunks, "pass stops" meets
    // x as the fifth byte but ends at 6, after "1,", "2\n" and "x\n". In "grew" the eighth byte
    // reveals the change yet is not counted, which leaves 7.
    const Case cases[] = {
        {"no limit", "1,2\n3,4", std::nullopt, false, '\0', LoadError::None, false, 7},
        {"exact size", "1,2\n3,4", 7, false, '\0', LoadError::None, false, 7},
        {"grew", "1,2\n3,4\n", 7, false, '\0', LoadError::Changed, false, 7},
        {"shrank", "1,2\n3", 7, false, '\0', LoadError::Changed, false, 5},
        {"read error", "1,2", std::nullopt, true, '\0', LoadError::CannotOpen, false, 3},
        {"pass stops", "1,2\nx\n3,4\n", std::nullopt, false, 'x', LoadError::None, true, 6},
        {"empty", "", 0, false, '\0', LoadError::None, false, 0},
    };
    for (const Case& c : cases) {
        ScriptedSource source(c.bytes, 3, c.failsAtEnd);
        RecordingPass pass;
        pass.stopAt = c.stopAt;
        std::vector<char> storage(2);  // chunks smaller than the source's pieces
        const PassEnd end = RunPass(source, c.limit, std::span<char>(storage), pass);
        EXPECT_EQ(end.sourceError, c.sourceError) << c.name;
        EXPECT_EQ(end.stopped, c.stopped) << c.name;
        EXPECT_EQ(end.consumed, c.consumed) << c.name;
        // Only a run with neither a source error nor a stop promises the full content and a
        // finished pass.
        if (c.sourceError == LoadError::None && !c.stopped) {
            EXPECT_EQ(pass.bytes, c.bytes) << c.name;
            EXPECT_TRUE(pass.finished) << c.name;
        }
    }
}

TEST(RunPassTest, AStopAtTheEndIsThePasses) {
    ScriptedSource source("1\n", 4, false);
    RecordingPass pass;
    pass.finishResult = false;
    std::vector<char> storage(4);
    // The limit equals the two bytes of the source, so the size check is satisfied and the false
    // from Finish is the sole cause of the stop.
    const PassEnd end = RunPass(source, 2, std::span<char>(storage), pass);
    EXPECT_EQ(end.sourceError, LoadError::None);
    EXPECT_TRUE(end.stopped);
}

// A source made from a path that goes before it opens reads the file all
// the same (AddressSanitizer sees any use of the path that has gone).
TEST(FileSourceTest, KeepsItsPathWhenTheCallersGoes) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kalimora-file-source-test.csv";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(file) << "1,0\n0,1\n";
    // The path is built afresh as a temporary, since `file` itself lives to the end of the test
    // and would hide a source that merely refers to its argument.
    auto source = std::make_unique<FileSource>(std::filesystem::path(file.string()));
    ASSERT_TRUE(source->Open());
    char buffer[16];
    const std::size_t got = source->Read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got), "1,0\n0,1\n");
    source->Close();
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace kalimora::reading
