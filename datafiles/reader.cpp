#include "datafiles/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "engine/decimal_text.h"

namespace kalimora {
namespace {

constexpr int kMaxColumns = kMatrixMaxUpper + 1;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum ByteClass : unsigned char { Plain, Comma, CarriageReturn, LineFeed, Control, NonAscii };

constexpr std::array<ByteClass, 256> MakeByteClasses() {
    std::array<ByteClass, 256> classes{};
    for (std::size_t b = 0; b < classes.size(); ++b) {
        if (b < 0x20) {
            classes[b] = Control;
        } else if (b >= 0x80) {
            classes[b] = NonAscii;
        } else {
            classes[b] = Plain;
        }
    }
    classes['\t'] = Plain;
    classes[','] = Comma;
    classes['\r'] = CarriageReturn;
    classes['\n'] = LineFeed;
    return classes;
}

constexpr std::array<ByteClass, 256> kByteClass = MakeByteClasses();

ByteClass ClassOf(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

bool EndsField(char c) { return c == ',' || c == '\r' || c == '\n'; }

void NextLine(int& line) {
    if (line < INT_MAX) {
        ++line;
    }
}

// The next position of one byte value in a chunk. Each search result is kept
// until the cursor passes it, so that skipping many short stretches of a
// chunk (the ignored ends of its lines) searches each byte of it once.
class NextOf {
public:
    explicit NextOf(char c) : c_(c) {}
    void Reset() { next_ = nullptr; }
    const char* Find(const char* p, const char* end) {
        if (next_ == nullptr || next_ < p) {
            const void* hit = std::memchr(p, c_, static_cast<std::size_t>(end - p));
            next_ = hit != nullptr ? static_cast<const char*>(hit) : end;
        }
        return next_;
    }

private:
    char c_;
    const char* next_ = nullptr;
};

// Finds line and field ends in one chunk at a time.
class EndFinder {
public:
    void Reset() {
        comma_.Reset();
        cr_.Reset();
        lf_.Reset();
    }
    const char* LineEnd(const char* p, const char* end) { return std::min(cr_.Find(p, end), lf_.Find(p, end)); }
    const char* FieldEnd(const char* p, const char* end) { return std::min(comma_.Find(p, end), LineEnd(p, end)); }

private:
    NextOf comma_{','};
    NextOf cr_{'\r'};
    NextOf lf_{'\n'};
};

// ---------------------------------------------------------------------------
// Pass 1: sizing.

// Steps over whole 8-byte words of printable ASCII other than a comma (a
// TAB stops it too), the bulk of a file of numbers, faster than byte by byte.
const char* SkipPlainWords(const char* p, const char* const end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    while (end - p >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t commas = word ^ (kOnes * ',');
        const std::uint64_t belowSpace = (word - kOnes * 0x20) & ~word;
        const std::uint64_t isComma = (commas - kOnes) & ~commas;
        if (((word | belowSpace | isComma) & kHighs) != 0) {
            break;
        }
        p += 8;
    }
    return p;
}

struct Shape {
    int rows = 0;
    int columns = kMaxColumns;
    LoadError error = LoadError::None;
    int line = 0;
};

// Counts rows and the column count over the chunks of a stream. Whether a
// field is used is known only at the end, when the column count is, so a
// control byte or malformed UTF-8 is noted against its field index and judged
// then. Once a line has as many commas as the smallest row so far has fields,
// the rest of it can change nothing and is skipped to its line end.
class Sizer {
public:
    // False when the pass must stop: the file already has too many rows.
    bool Feed(const char* p, const char* const end) {
        ends_.Reset();
        while (p < end) {
            if (skip_ != Skip::None) {
                p = skip_ == Skip::RestOfLine ? ends_.LineEnd(p, end) : ends_.FieldEnd(p, end);
                if (p == end) {
                    return true;
                }
                skip_ = Skip::None;
            }
            if (!lineEmpty_ && utf8Pending_ == 0) {
                // Within a row, most bytes are digits and commas: a tight loop
                // over them keeps the dispatch below for the few that matter.
                p = RunOverFields(p, end);
                if (p == end) {
                    return true;
                }
                if (skip_ != Skip::None) {
                    continue;
                }
            } else if (utf8Pending_ == 0) {
                const char* const run = p;
                p = SkipPlainWords(p, end);
                while (p < end && ClassOf(*p) == Plain) {
                    ++p;
                }
                if (p != run) {
                    if (!StartContent()) {
                        return false;
                    }
                    fieldEmpty_ = false;
                    Grow(static_cast<std::size_t>(p - run));
                    if (p == end) {
                        return true;
                    }
                    if (skip_ != Skip::None) {
                        continue;
                    }
                }
            }
            const auto b = static_cast<unsigned char>(*p);
            if (utf8Pending_ > 0) {
                if (b >= utf8Low_ && b <= utf8High_) {
                    --utf8Pending_;
                    utf8Low_ = 0x80;
                    utf8High_ = 0xBF;
                    ++p;
                    Grow(1);
                    continue;
                }
                BreakSequence();  // and take the byte for itself below
            }
            switch (ClassOf(*p)) {
            case Plain:  // only right after a broken sequence
                if (!StartContent()) {
                    return false;
                }
                fieldEmpty_ = false;
                Grow(1);
                break;
            case Comma:
                if (!StartContent()) {
                    return false;
                }
                fieldEmpty_ = true;
                fieldBytes_ = 0;
                if (++field_ >= columns_) {
                    skip_ = Skip::RestOfLine;
                }
                break;
            case CarriageReturn:
                EndLine();
                afterCr_ = true;
                break;
            case LineFeed:
                if (afterCr_) {
                    afterCr_ = false;  // the second byte of a CR LF
                } else {
                    EndLine();
                }
                break;
            case Control:
                if (!StartContent()) {
                    return false;
                }
                fieldEmpty_ = false;
                MarkNotText();
                Grow(1);
                break;
            case NonAscii:
                if (!StartContent()) {
                    return false;
                }
                fieldEmpty_ = false;
                StartSequence(b);
                Grow(1);
                break;
            }
            ++p;
        }
        return true;
    }

    bool Finish() {
        EndLine();
        return true;
    }

    Shape Result() const {
        Shape shape;
        shape.rows = rows_;
        shape.columns = columns_;
        const int notText = FirstNotTextLine();
        if (notText != 0) {
            shape.error = LoadError::NotText;
            shape.line = notText;
        } else if (tooManyRowsLine_ != 0) {
            shape.error = LoadError::TooManyRows;
            shape.line = tooManyRowsLine_;
        } else if (rows_ == 0) {
            shape.error = LoadError::NoRows;
        }
        return shape;
    }

private:
    enum class Skip { None, RestOfLine, RestOfField };

    // The same eight bytes at a time while they are plain bytes and commas:
    // the commas of a word are counted at once, and the bytes after its last
    // comma begin the next field. Byte k of a word is its bits 8k to 8k + 7.
    const char* RunOverFieldWords(const char* p, const char* const end) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7F;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        while (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t belowSpace = (word - kOnes * 0x20) & ~word;
            if (((word | belowSpace) & kHighs) != 0) {
                return p;  // a control byte, TAB, line end or non-ASCII byte
            }
            // The high bit of each byte that is a comma, exactly.
            const std::uint64_t x = word ^ (kOnes * ',');
            const std::uint64_t commas = ~(((x & kLows) + kLows) | x | kLows);
            p += 8;
            if (commas == 0) {
                fieldEmpty_ = false;
                Grow(8);
            } else {
                field_ += std::popcount(commas);
                const auto afterLastComma = static_cast<std::size_t>(std::countl_zero(commas) / 8);
                fieldBytes_ = 0;
                fieldEmpty_ = afterLastComma == 0;
                if (field_ >= columns_) {
                    skip_ = Skip::RestOfLine;  // a word's tail past the used fields is never marked
                    return p;
                }
                Grow(afterLastComma);
            }
            if (skip_ != Skip::None) {
                return p;
            }
        }
        return p;
    }

    // Steps over plain bytes and commas of a row that has begun, stopping at
    // any other byte, at a field that is too long or at the end of the used
    // fields.
    const char* RunOverFields(const char* p, const char* const end) {
        if constexpr (std::endian::native == std::endian::little) {
            p = RunOverFieldWords(p, end);
            if (skip_ != Skip::None) {
                return p;
            }
        }
        for (;;) {
            const char* const run = p;
            p = SkipPlainWords(p, end);
            while (p < end && ClassOf(*p) == Plain) {
                ++p;
            }
            if (p != run) {
                fieldEmpty_ = false;
                Grow(static_cast<std::size_t>(p - run));
                if (skip_ != Skip::None) {
                    return p;
                }
            }
            if (p == end || *p != ',') {
                return p;
            }
            ++p;
            fieldEmpty_ = true;
            fieldBytes_ = 0;
            if (++field_ >= columns_) {
                skip_ = Skip::RestOfLine;
                return p;
            }
        }
    }

    // The first non-terminator byte of a line makes it a row.
    bool StartContent() {
        afterCr_ = false;
        if (lineEmpty_) {
            lineEmpty_ = false;
            if (++rows_ > kMaxDataRows) {
                tooManyRowsLine_ = line_;
                return false;
            }
        }
        return true;
    }

    // A field too long to be a number fails if it is used, whatever follows
    // in it, so the rest of it is skipped unread.
    void Grow(std::size_t bytes) {
        fieldBytes_ += bytes;
        if (fieldBytes_ > kMaxNumberFieldBytes) {
            utf8Pending_ = 0;
            skip_ = Skip::RestOfField;
        }
    }

    void EndLine() {
        if (utf8Pending_ > 0) {
            BreakSequence();
        }
        if (!lineEmpty_) {
            // A skipped line has at least columns_ fields, so this changes
            // nothing for it.
            columns_ = std::min(columns_, fieldEmpty_ ? field_ : field_ + 1);
        }
        NextLine(line_);
        field_ = 0;
        fieldBytes_ = 0;
        lineEmpty_ = true;
        fieldEmpty_ = true;
    }

    void MarkNotText() {
        // field_ < columns_ <= kMaxColumns: later fields are skipped.
        int& first = firstNotText_[static_cast<std::size_t>(field_)];
        if (first == 0) {
            first = line_;
        }
    }

    void BreakSequence() {
        utf8Pending_ = 0;
        MarkNotText();
    }

    // A lead byte (0x80 or above) of UTF-8. Overlong forms, surrogates and
    // code points past U+10FFFF are not well formed, which the bounds of the
    // second byte rule out.
    void StartSequence(unsigned char lead) {
        utf8Low_ = 0x80;
        utf8High_ = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            utf8Pending_ = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            utf8Pending_ = 2;
            if (lead == 0xE0) utf8Low_ = 0xA0;
            if (lead == 0xED) utf8High_ = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            utf8Pending_ = 3;
            if (lead == 0xF0) utf8Low_ = 0x90;
            if (lead == 0xF4) utf8High_ = 0x8F;
        } else {
            MarkNotText();
        }
    }

    // The first line where a used field is not text, or 0. When the pass
    // stopped early, the fields used so far are judged.
    int FirstNotTextLine() const {
        int first = 0;
        for (int c = 0; c < columns_; ++c) {
            const int line = firstNotText_[static_cast<std::size_t>(c)];
            if (line != 0 && (first == 0 || line < first)) {
                first = line;
            }
        }
        return first;
    }

    EndFinder ends_;
    int line_ = 1;
    int rows_ = 0;
    int columns_ = kMaxColumns;
    int field_ = 0;  // index of the current field on the line
    std::size_t fieldBytes_ = 0;
    bool lineEmpty_ = true;
    bool fieldEmpty_ = true;
    bool afterCr_ = false;  // an LF now completes a CR LF
    Skip skip_ = Skip::None;
    int utf8Pending_ = 0;  // continuation bytes still due
    unsigned char utf8Low_ = 0x80;
    unsigned char utf8High_ = 0xBF;
    int tooManyRowsLine_ = 0;
    std::array<int, kMaxColumns> firstNotText_{};  // per field index: first line, 0 for none
};

// ---------------------------------------------------------------------------
// Pass 2: reading.

enum class FieldScan { Number, NotNumber, Incomplete };

// Converts the field that starts at `p` and ends at a comma, a line end or,
// when `complete`, at `end`; `stop` is then where it ends. Without `complete`
// a field that runs into `end` may go on in the next chunk: it is Incomplete.
// The field must be one number of ScanDecimal's grammar and blanks, nothing
// else: the grammar is checked before the conversion, which would also take
// "inf", "nan" and a leading part of "1e" or "0x10". A field whose scan ran
// into `end` ("1e", "-", "1 ") is not judged until it is complete.
// Inlined into the reading loop, where it runs once per used field: as a call
// it cost the largest file a tenth of its load time.
[[gnu::always_inline]] inline FieldScan ScanField(const char* p, const char* const end, bool complete, double& out,
                                                  const char*& stop) {
    const char* const start = p;
    const DecimalScan number = ScanDecimal(p, end);
    p = number.scanEnd;
    const bool whole = number.Whole();
    if (whole) {
        while (p < end && IsNumberBlank(*p)) {
            ++p;
        }
    }
    if (p == end && !complete) {
        return FieldScan::Incomplete;  // more of it could change the verdict
    }
    if (!whole || (p < end && !EndsField(*p)) || static_cast<std::size_t>(p - start) > kMaxNumberFieldBytes) {
        return FieldScan::NotNumber;
    }
    const double value = DecimalValue(number);
    if (std::isinf(value)) {
        return FieldScan::NotNumber;  // too large for a double
    }
    stop = p;
    out = value;
    return FieldScan::Number;
}

// Converts the used fields of each row into a matrix sized by the first
// pass. The stream may no longer be the one that was sized, so every row is
// checked against the matrix's bounds: a row too many, a row too few or a row
// cut short means the file changed.
class Filler {
public:
    Filler(double* values, int rows, int columns)
        : values_(values), rows_(static_cast<std::size_t>(rows)), columns_(static_cast<std::size_t>(columns)) {}

    // False when the pass must stop at a fault.
    bool Feed(const char* p, const char* const end) {
        ends_.Reset();
        while (p < end) {
            if (skipping_) {
                p = ends_.LineEnd(p, end);
                if (p == end) {
                    return true;
                }
                skipping_ = false;
            }
            if (!inRow_) {
                const char c = *p;
                if (c == '\n' && afterCr_) {
                    afterCr_ = false;
                    ++p;
                    continue;
                }
                afterCr_ = false;
                if (c == '\r' || c == '\n') {
                    afterCr_ = c == '\r';
                    NextLine(line_);
                    ++p;
                    continue;
                }
                if (row_ == rows_) {
                    return Stop(LoadError::Changed);
                }
                inRow_ = true;
                column_ = 0;
                out_ = values_ + row_ * columns_;
            }
            const char* q = nullptr;
            if (held_ == 0) {
                // Most fields lie within the chunk: convert them where they are.
                const FieldScan scan = ScanField(p, end, false, out_[column_], q);
                if (scan == FieldScan::NotNumber) {
                    return Stop(LoadError::BadField);
                }
                if (scan == FieldScan::Incomplete) {
                    if (!Hold(p, end)) {
                        return Stop(LoadError::BadField);
                    }
                    return true;
                }
            } else {
                // A field begun in an earlier chunk: find its end, looking no
                // further than one byte past the longest number.
                const std::size_t room = kMaxNumberFieldBytes - held_;
                const char* const scanEnd = p + std::min(static_cast<std::size_t>(end - p), room + 1);
                q = p;
                while (q < scanEnd && !EndsField(*q)) {
                    ++q;
                }
                if (!Hold(p, q)) {
                    return Stop(LoadError::BadField);
                }
                if (q == end) {
                    return true;
                }
                if (!ConvertHeld()) {
                    return false;
                }
            }
            p = q;
            if (EndField() && *p != ',') {
                return Stop(LoadError::Changed);  // the row has fewer fields than were counted
            }
            if (inRow_) {
                ++p;
            }
        }
        return true;
    }

    bool Finish() {
        if (inRow_ && !skipping_) {
            // The last line has no terminator and ends in a used field.
            if (!ConvertHeld()) {
                return false;
            }
            if (EndField()) {
                return Stop(LoadError::Changed);
            }
        }
        if (row_ != rows_) {
            return Stop(LoadError::Changed);
        }
        return true;
    }

    LoadError Error() const { return error_; }
    int Line() const { return line_; }

private:
    bool Stop(LoadError error) {
        error_ = error;
        return false;
    }

    // Keeps the bytes of a field that goes on in the next chunk; false when
    // it is already too long to be a number.
    bool Hold(const char* p, const char* q) {
        const auto count = static_cast<std::size_t>(q - p);
        if (count > kMaxNumberFieldBytes - held_) {
            return false;
        }
        std::memcpy(held_field_.data() + held_, p, count);
        held_ += count;
        return true;
    }

    bool ConvertHeld() {
        const char* stop = nullptr;
        const char* const field = held_field_.data();
        const FieldScan scan = ScanField(field, field + held_, true, out_[column_], stop);
        held_ = 0;
        return scan == FieldScan::Number || Stop(LoadError::BadField);
    }

    // Counts the field just converted. After the last used field of a row,
    // the rest of the line is skipped unread; true while more fields are due.
    bool EndField() {
        if (++column_ == columns_) {
            inRow_ = false;
            skipping_ = true;
            ++row_;
            return false;
        }
        return true;
    }

    double* const values_;
    const std::size_t rows_;
    const std::size_t columns_;
    EndFinder ends_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    double* out_ = nullptr;
    int line_ = 1;
    bool inRow_ = false;
    bool skipping_ = false;
    bool afterCr_ = false;
    std::size_t held_ = 0;  // bytes of a field begun in an earlier chunk
    std::array<char, kMaxNumberFieldBytes> held_field_{};
    LoadError error_ = LoadError::None;
};

// ---------------------------------------------------------------------------
// Byte sources and the passes over them.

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

class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : path_(path) {}
    bool Open() override {
        file_.reset(std::fopen(path_.c_str(), "rb"));
        if (!file_) {
            return false;
        }
        // Files under /proc report a size of 0 whatever they hold: then the
        // size is unknown and the end of the file is the end.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path_, error);
        size_ = error || size == 0 ? std::nullopt : std::optional<std::uintmax_t>(size);
        return true;
    }
    std::optional<std::uintmax_t> Size() const override { return size_; }
    std::size_t Read(char* buffer, std::size_t size) override { return std::fread(buffer, 1, size, file_.get()); }
    bool Failed() const override { return std::ferror(file_.get()) != 0; }
    void Close() override { file_.reset(); }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::filesystem::path& path_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::optional<std::uintmax_t> size_;
};

// Hands the chunks of a stream to a pass, the byte-order mark at its start
// taken away even when it is split between chunks.
template <class Pass>
class StreamStart {
public:
    explicit StreamStart(Pass& pass) : pass_(pass) {}
    bool Feed(const char* p, const char* end) {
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
    bool Finish() {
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

// Runs one pass over the whole source in chunks of `buffer`. With a `limit`
// the source must hold exactly that many bytes: fewer, or one more, means it
// changed while it was read. Returns the source's fault; the pass's own
// faults stay in the pass.
template <class Pass>
LoadError RunPass(ByteSource& source, std::optional<std::uintmax_t> limit, std::span<char> buffer, Pass& pass,
                  std::uintmax_t& consumed) {
    consumed = 0;
    StreamStart<Pass> start(pass);
    for (;;) {
        std::size_t want = buffer.size();
        if (limit) {
            const std::uintmax_t left = *limit - consumed;
            if (left == 0) {
                if (source.Read(buffer.data(), 1) != 0) {
                    return LoadError::Changed;  // it grew
                }
                break;
            }
            want = static_cast<std::size_t>(std::min<std::uintmax_t>(want, left));
        }
        const std::size_t got = source.Read(buffer.data(), want);
        if (got == 0) {
            if (source.Failed()) {
                return LoadError::CannotOpen;
            }
            if (limit) {
                return LoadError::Changed;  // it shrank
            }
            break;
        }
        consumed += got;
        if (!start.Feed(buffer.data(), buffer.data() + got)) {
            return LoadError::None;
        }
    }
    if (source.Failed()) {
        return LoadError::CannotOpen;
    }
    start.Finish();
    return LoadError::None;
}

LoadResult Failure(LoadError error, int line) {
    LoadResult result;
    result.error = error;
    result.line = line;
    return result;
}

void BeforeAllocation(const ReaderOptions& options, std::size_t bytes) {
    if (options.beforeAllocation) {
        options.beforeAllocation(bytes);
    }
}

bool OpenPass(ByteSource& source, const ReaderOptions& options, int pass) {
    if (!source.Open()) {
        return false;
    }
    if (options.afterOpen) {
        options.afterOpen(pass);
    }
    return true;
}

LoadResult Load(ByteSource& source, const ReaderOptions& options) {
    try {
        const std::size_t chunkBytes = std::max<std::size_t>(options.chunkBytes, 1);
        BeforeAllocation(options, chunkBytes);
        const auto storage = std::make_unique_for_overwrite<char[]>(chunkBytes);
        const std::span<char> buffer(storage.get(), chunkBytes);

        Sizer sizer;
        if (!OpenPass(source, options, 1)) {
            return Failure(LoadError::CannotOpen, 0);
        }
        std::uintmax_t sized = 0;
        LoadError error = RunPass(source, source.Size(), buffer, sizer, sized);
        source.Close();
        if (error != LoadError::None) {
            return Failure(error, 0);
        }
        const Shape shape = sizer.Result();
        if (shape.error != LoadError::None) {
            return Failure(shape.error, shape.line);
        }

        const auto rows = static_cast<std::size_t>(shape.rows);
        const auto columns = static_cast<std::size_t>(shape.columns);
        DataMatrix matrix;
        matrix.RowUpper = static_cast<Index16>(shape.rows - 1);
        matrix.ColumnUpper = static_cast<Index16>(shape.columns - 1);
        BeforeAllocation(options, rows * columns * sizeof(double));
        matrix.Values.assign(rows * columns, 0.0);

        // The second pass reads exactly the bytes the first one sized.
        Filler filler(matrix.Values.data(), shape.rows, shape.columns);
        if (!OpenPass(source, options, 2)) {
            return Failure(LoadError::CannotOpen, 0);
        }
        if (source.Size() && *source.Size() != sized) {
            return Failure(LoadError::Changed, 0);
        }
        std::uintmax_t read = 0;
        error = RunPass(source, sized, buffer, filler, read);
        source.Close();
        if (error != LoadError::None) {
            return Failure(error, 0);
        }
        if (filler.Error() != LoadError::None) {
            // A change is the file's as a whole; no line of it is to blame.
            return Failure(filler.Error(), filler.Error() == LoadError::Changed ? 0 : filler.Line());
        }
        LoadResult result;
        result.matrix = std::move(matrix);
        return result;
    } catch (const std::bad_alloc&) {
        source.Close();
        return Failure(LoadError::OutOfMemory, 0);
    }
}

}  // namespace

LoadResult ParseDataText(std::string_view bytes, const ReaderOptions& options) {
    MemorySource source(bytes);
    return Load(source, options);
}

LoadResult LoadDataFile(const std::filesystem::path& path, const ReaderOptions& options) {
    try {
        std::error_code statusError;
        if (!std::filesystem::is_regular_file(path, statusError)) {
            return Failure(LoadError::CannotOpen, 0);
        }
        FileSource source(path);
        return Load(source, options);
    } catch (const std::bad_alloc&) {
        return Failure(LoadError::OutOfMemory, 0);
    }
}

}  // namespace kalimora
