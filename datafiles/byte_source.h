#pragma once

// Where the reader's bytes come from, and the loop that hands them to a
// pass a chunk at a time with the byte-order mark taken away.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <span>
#include <string_view>

#include "datafiles/reader.h"

namespace kalimora::reading {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Starts over at the first byte; false when the source cannot be opened.
    virtual bool Open() = 0;
    // The size taken at Open, when the source knows it.
    virtual std::optional<std::uintmax_t> Size() const = 0;
    // Up to `size` bytes; 0 at the end or on an error.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    virtual bool Failed() const = 0;
    virtual void Close() = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    bool Open() override {
        position_ = 0;
        return true;
    }
    std::optional<std::uintmax_t> Size() const override { return bytes_.size(); }
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min(size, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        return count;
    }
    bool Failed() const override { return false; }
    void Close() override {}

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// Each pass opens the path anew and then knows the file only by its
// descriptor: what the path names may change between the passes, even into a
// pipe or a device. The open does not wait (a FIFO would wait for a writer for
// ever), and what it opened is read only if it is a regular file.
class FileSource final : public ByteSource {
public:
    // Keeps a copy of path: the source may outlive the caller's.
    explicit FileSource(std::filesystem::path path) : path_(std::move(path)) {}
    ~FileSource() override { Close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool Open() override;
    std::optional<std::uintmax_t> Size() const override { return size_; }
    std::size_t Read(char* buffer, std::size_t size) override;
    bool Failed() const override { return failed_; }
    void Close() override;

private:
    const std::filesystem::path path_;
    int fd_ = -1;
    bool failed_ = false;
    std::optional<std::uintmax_t> size_;
};

// Hands the chunks of a stream to a pass, the byte-order mark at its start
// taken away even when it is split between chunks. A pass has
// `bool Feed(const char* p, const char* end)` and `bool Finish()`, both
// false when it stopped at a fault of its own.
template <class Pass>
class StreamStart {
public:
    explicit StreamStart(Pass& pass) : pass_(pass) {}
    [[nodiscard]] bool Feed(const char* p, const char* end) {
        if (!done_) {
            while (matched_ < kByteOrderMark.size() && p < end && *p == kByteOrderMark[matched_]) {
                ++matched_;
                ++p;
            }
            if (matched_ < kByteOrderMark.size() && p == end) {
                return true;  // too early to tell
            }
            done_ = true;
            if (!GiveBackPartialMark()) {
                return false;
            }
        }
        return p == end || pass_.Feed(p, end);
    }
    [[nodiscard]] bool Finish() {
        if (!done_ && !GiveBackPartialMark()) {
            return false;
        }
        return pass_.Finish();
    }

private:
    // The first bytes of a mark that is not one are text like any other.
    bool GiveBackPartialMark() {
        if (matched_ == 0 || matched_ == kByteOrderMark.size()) {
            return true;
        }
        return pass_.Feed(kByteOrderMark.data(), kByteOrderMark.data() + matched_);
    }

    Pass& pass_;
    std::size_t matched_ = 0;
    bool done_ = false;
};

// How one pass over a source ended.
struct PassEnd {
    LoadError sourceError = LoadError::None;  // the source failed, or changed under the pass
    bool stopped = false;                     // the pass stopped at a fault of its own, which it keeps
    std::uintmax_t consumed = 0;              // bytes read from the source
};

// Runs one pass over the whole source in chunks of `buffer`. With a `limit`
// the source must hold exactly that many bytes: fewer, or one more, means it
// changed while it was read.
template <class Pass>
PassEnd RunPass(ByteSource& source, std::optional<std::uintmax_t> limit, std::span<char> buffer, Pass& pass) {
    PassEnd end;
    const auto fail = [&end](LoadError error) {
        end.sourceError = error;
        return end;
    };
    StreamStart<Pass> start(pass);
    for (;;) {
        std::size_t want = buffer.size();
        if (limit) {
            const std::uintmax_t left = *limit - end.consumed;
            if (left == 0) {
                if (source.Read(buffer.data(), 1) != 0) {
                    return fail(LoadError::Changed);  // it grew
                }
                break;
            }
            want = static_cast<std::size_t>(std::min<std::uintmax_t>(want, left));
        }
        const std::size_t got = source.Read(buffer.data(), want);
        if (got == 0) {
            if (source.Failed()) {
                return fail(LoadError::CannotOpen);
            }
            if (limit) {
                return fail(LoadError::Changed);  // it shrank
            }
            break;
        }
        end.consumed += got;
        if (!start.Feed(buffer.data(), buffer.data() + got)) {
            end.stopped = true;
            return end;
        }
    }
    if (source.Failed()) {
        return fail(LoadError::CannotOpen);
    }
    end.stopped = !start.Finish();
    return end;
}

}  // namespace kalimora::reading
