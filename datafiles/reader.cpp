#include "datafiles/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Finds line ends in one chunk at a time.
class EndFinder {
public:
    void Reset() {
        cr_.Reset();
        lf_.Reset();
    }
    const char* LineEnd(const char* p, const char* end) { return std::min(cr_.Find(p, end), lf_.Find(p, end)); }

private:
    NextOf cr_{'\r'};
    NextOf lf_{'\n'};
};

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7F;
constexpr std::uint64_t kHighs = 0x8080808080808080;

std::uint64_t LoadWord(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of each byte of `word` that is `c`, exactly.
constexpr std::uint64_t BytesEqualTo(std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((x & kLows) + kLows) | x | kLows);
}

// How many bytes of `mask` have their high bit set, when no other bit is:
// the bytes' 0s and 1s summed into the top byte. std::popcount is a library
// call on the baseline x86-64 this is built for.
constexpr int CountHighBits(std::uint64_t mask) { return static_cast<int>(((mask >> 7) * kOnes) >> 56); }

// Steps over a run of CR and LF bytes, the ends of empty lines, counting
// each CR LF, lone CR and lone LF as one line. `afterCr` says that the byte
// before `p` was a CR, so that an LF at `p` completes it, and is left saying
// the same of the byte before the returned position. Eight bytes at a time:
// a file of nothing but empty lines must cost no more than any other bytes.
const char* SkipLineEnds(const char* p, const char* const end, bool& afterCr, int& line) {
    std::int64_t lines = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Byte k of a word is its bits 8k to 8k + 7.
        constexpr std::uint64_t kLfs = kOnes * '\n';
        constexpr std::uint64_t kCrLfs = 0x0A0D0A0D0A0D0A0D;  // CR LF CR LF ...
        constexpr std::uint64_t kLfCrs = 0x0D0A0D0A0D0A0D0A;  // LF CR LF CR ...
        bool cr = afterCr;
        for (; end - p >= 8; p += 8) {
            // The words of LF and of CR LF files first; a first LF after a
            // CR is the second half of a CR LF.
            const std::uint64_t word = LoadWord(p);
            if (word == kLfs) {
                lines += cr ? 7 : 8;
                cr = false;
            } else if (word == kCrLfs) {
                lines += 4;
                cr = false;
            } else if (word == kLfCrs) {
                lines += cr ? 4 : 5;
                cr = true;
            } else {
                const std::uint64_t lfs = BytesEqualTo(word, '\n');
                const std::uint64_t crs = BytesEqualTo(word, '\r');
                if ((lfs | crs) != kHighs) {
                    break;
                }
                // Every byte ends a line but an LF right after a CR, in this
                // word or at the end of the last.
                lines += 8 - CountHighBits(lfs & ((crs << 8) | (cr ? 0x80 : 0)));
                cr = (crs >> 63) != 0;
            }
        }
        afterCr = cr;
    }
    for (; p < end; ++p) {
        if (*p == '\n') {
            lines += afterCr ? 0 : 1;
            afterCr = false;
        } else if (*p == '\r') {
            ++lines;
            afterCr = true;
        } else {
            break;
        }
    }
    line = static_cast<int>(std::min<std::int64_t>(INT_MAX, line + lines));
    return p;
}

// ---------------------------------------------------------------------------
// Pass 1: sizing.

// Steps over whole 8-byte words of printable ASCII other than a comma (a
// TAB stops it too), the bulk of a file of numbers, faster than byte by byte.
const char* SkipPlainWords(const char* p, const char* const end) {
    while (end - p >= 8) {
        const std::uint64_t word = LoadWord(p);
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
            if (skipLine_) {
                p = ends_.LineEnd(p, end);
                if (p == end) {
                    return true;
                }
                skipLine_ = false;
            }
            if (!lineEmpty_ && utf8Pending_ == 0) {
                // Within a row, most bytes are digits and commas: a tight loop
                // over them keeps the dispatch below for the few that matter.
                p = RunOverFields(p, end);
                if (p == end) {
                    return true;
                }
                if (skipLine_) {
                    continue;
                }
            } else if (utf8Pending_ == 0) {
                if (*p == '\r' || *p == '\n') {
                    // Empty lines: only the line count changes.
                    p = SkipLineEnds(p, end, afterCr_, line_);
                    continue;
                }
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
                    if (p == end) {
                        return true;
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
                break;
            case Comma:
                if (!StartContent()) {
                    return false;
                }
                fieldEmpty_ = true;
                if (++field_ >= columns_) {
                    skipLine_ = true;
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
                break;
            case NonAscii:
                if (!StartContent()) {
                    return false;
                }
                fieldEmpty_ = false;
                StartSequence(b);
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
    // The same eight bytes at a time while they are plain bytes and commas:
    // the commas of a word are counted at once. Byte k of a word is its bits
    // 8k to 8k + 7, so the last byte is a comma when the top one is.
    const char* RunOverFieldWords(const char* p, const char* const end) {
        while (end - p >= 8) {
            const std::uint64_t word = LoadWord(p);
            const std::uint64_t belowSpace = (word - kOnes * 0x20) & ~word;
            if (((word | belowSpace) & kHighs) != 0) {
                return p;  // a control byte, TAB, line end or non-ASCII byte
            }
            const std::uint64_t commas = BytesEqualTo(word, ',');
            p += 8;
            if (commas == 0) {
                fieldEmpty_ = false;
            } else {
                field_ += CountHighBits(commas);
                fieldEmpty_ = std::countl_zero(commas) == 0;
                if (field_ >= columns_) {
                    skipLine_ = true;  // a word's tail past the used fields is never marked
                    return p;
                }
            }
        }
        return p;
    }

    // Steps over plain bytes and commas of a row that has begun, stopping at
    // any other byte or at the end of the used fields.
    const char* RunOverFields(const char* p, const char* const end) {
        if constexpr (std::endian::native == std::endian::little) {
            p = RunOverFieldWords(p, end);
            if (skipLine_) {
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
            }
            if (p == end || *p != ',') {
                return p;
            }
            ++p;
            fieldEmpty_ = true;
            if (++field_ >= columns_) {
                skipLine_ = true;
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
    bool lineEmpty_ = true;
    bool fieldEmpty_ = true;
    bool afterCr_ = false;   // an LF now completes a CR LF
    bool skipLine_ = false;  // the rest of the line is beyond the used fields
    int utf8Pending_ = 0;    // continuation bytes still due
    unsigned char utf8Low_ = 0x80;
    unsigned char utf8High_ = 0xBF;
    int tooManyRowsLine_ = 0;
    std::array<int, kMaxColumns> firstNotText_{};  // per field index: first line, 0 for none
};

// ---------------------------------------------------------------------------
// Pass 2: reading.

enum class FieldScan { Number, NotNumber, Incomplete, Long };

// Converts the field that starts at `p` and ends at a comma or a line end;
// `stop` is then where it ends. A field that runs into `end` may go on in the
// next chunk: it is Incomplete. One longer than kMaxNumberFieldBytes is Long:
// the grammar holds, but the conversion is left to LongNumber, which keeps no
// more of it than can change the value.
// The field must be one number of ScanDecimal's grammar and blanks, nothing
// else: the grammar is checked before the conversion, which would also take
// "inf", "nan" and a leading part of "1e" or "0x10". A field whose scan ran
// into `end` ("1e", "-", "1 ") is not judged until it is complete.
// Inlined into the reading loop, where it runs once per used field: as a call
// it cost the largest file a tenth of its load time.
[[gnu::always_inline]] inline FieldScan ScanField(const char* p, const char* const end, double& out,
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
    if (p == end) {
        return FieldScan::Incomplete;  // more of it could change the verdict
    }
    if (!whole || !EndsField(*p)) {
        return FieldScan::NotNumber;
    }
    if (static_cast<std::size_t>(p - start) > kMaxNumberFieldBytes) {
        return FieldScan::Long;
    }
    const double value = DecimalValue(number);
    if (std::isinf(value)) {
        return FieldScan::NotNumber;  // too large for a double
    }
    stop = p;
    out = value;
    return FieldScan::Number;
}

constexpr bool IsAllDigits(std::uint64_t word) {
    return (word & (kOnes * 0xF0)) == kOnes * 0x30 && ((word + kOnes * 0x06) & (kOnes * 0xF0)) == kOnes * 0x30;
}

const char* SkipZeros(const char* p, const char* const end) {
    while (end - p >= 8 && LoadWord(p) == kOnes * '0') {
        p += 8;
    }
    while (p < end && *p == '0') {
        ++p;
    }
    return p;
}

// Steps over digits; `nonZero` is set when one of them is not '0'.
const char* SkipDigits(const char* p, const char* const end, bool& nonZero) {
    std::uint64_t any = 0;  // the bits in which some digit differs from '0'
    while (end - p >= 8) {
        const std::uint64_t word = LoadWord(p);
        if (!IsAllDigits(word)) {
            break;
        }
        any |= word ^ (kOnes * '0');
        p += 8;
    }
    for (; p < end && IsDecimalDigit(*p); ++p) {
        any |= static_cast<unsigned char>(*p ^ '0');
    }
    nonZero = nonZero || any != 0;
    return p;
}

const char* SkipBlanks(const char* p, const char* const end) {
    for (; end - p >= 8; p += 8) {
        const std::uint64_t word = LoadWord(p);
        if ((BytesEqualTo(word, ' ') | BytesEqualTo(word, '\t')) != kHighs) {
            break;
        }
    }
    while (p < end && IsNumberBlank(*p)) {
        ++p;
    }
    return p;
}

// Far beyond any count of digits a file can hold, yet far from overflow when
// two such counts are added.
constexpr std::int64_t kSaturated = 1'000'000'000'000'000'000;

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b) { return std::clamp(a + b, -kSaturated, kSaturated); }

// A used field read a piece at a time: one split between chunks, or too long
// to hand to the conversion as written. It takes ScanDecimal's grammar and
// the blanks around it, byte by byte as they come, and keeps only what can
// change the value: the first kKeptNumberDigits significant digits, whether
// any later digit is not zero, the sign, the power of ten of the first
// significant digit and the written exponent. Leading zeros and blanks are
// counted or dropped, never held, so any length takes the same memory.
class LongNumber {
public:
    bool Active() const { return state_ != State::Idle; }
    bool Failed() const { return state_ == State::Bad; }

    void Start() {
        state_ = State::Lead;
        negative_ = false;
        exponentNegative_ = false;
        sticky_ = false;
        kept_ = 0;
        scale_ = 0;
        exponent_ = 0;
    }

    // Takes the bytes of the field from `p` on. Returns `end` when it took
    // them all (the field may go on), the comma or line end that ends the
    // field, or, Failed(), the first byte that makes it no number: the field
    // fails there, whatever follows.
    const char* Feed(const char* p, const char* const end) {
        while (p < end) {
            const char c = *p;
            switch (state_) {
            case State::Lead:
                if (IsNumberBlank(c)) {
                    p = SkipBlanks(p, end);
                    continue;
                }
                if (c == '+' || c == '-') {
                    negative_ = c == '-';
                    state_ = State::Sign;
                    ++p;
                    continue;
                }
                [[fallthrough]];
            case State::Sign:
                if (IsDecimalDigit(c)) {
                    state_ = State::Integer;
                    continue;
                }
                if (c == '.') {
                    state_ = State::Point;
                    ++p;
                    continue;
                }
                return Refuse(p);
            case State::Point:  // no digit yet: "." alone is no number
                if (IsDecimalDigit(c)) {
                    state_ = State::Fraction;
                    continue;
                }
                return Refuse(p);
            case State::Integer:
            case State::Fraction:
                p = TakeDigits(p, end);
                if (p == end) {
                    return p;
                }
                if (*p == '.' && state_ == State::Integer) {
                    state_ = State::Fraction;
                    ++p;
                    continue;
                }
                if (*p == 'e' || *p == 'E') {
                    state_ = State::ExponentMark;
                    ++p;
                    continue;
                }
                break;
            case State::ExponentMark:
                if (c == '+' || c == '-') {
                    exponentNegative_ = c == '-';
                    state_ = State::ExponentSign;
                    ++p;
                    continue;
                }
                [[fallthrough]];
            case State::ExponentSign:
                if (IsDecimalDigit(c)) {
                    state_ = State::Exponent;
                    continue;
                }
                return Refuse(p);
            case State::Exponent:
                p = TakeExponentDigits(p, end);
                if (p == end) {
                    return p;
                }
                break;
            case State::Trail: break;
            case State::Idle:
            case State::Bad: return p;
            }
            // A whole number so far: only blanks may follow it in the field.
            if (IsNumberBlank(*p)) {
                state_ = State::Trail;
                p = SkipBlanks(p, end);
                continue;
            }
            return EndsField(*p) ? p : Refuse(p);
        }
        return p;
    }

    // Ends the field; false when what it took is not a whole number, or its
    // value is too large for a double.
    bool Finish(double& out) {
        const State state = std::exchange(state_, State::Idle);
        if (state != State::Integer && state != State::Fraction && state != State::Exponent && state != State::Trail) {
            return false;
        }
        if (kept_ == 0) {
            out = negative_ ? -0.0 : 0.0;  // zero whatever the exponent
            return true;
        }
        // The text "0.<kept digits>[1]e<power>": a last digit 1 stands for
        // the dropped ones when any of them is not zero. No decimal midpoint
        // between two doubles, nor any double, has more significant digits
        // than are kept, so it rounds exactly as the whole field would. Past
        // this power, any kept digits overflow or underflow alike.
        constexpr std::int64_t kFarPower = 1'000'000;
        std::array<char, kKeptNumberDigits + 32> text{};
        char* t = text.data();
        *t++ = '0';
        *t++ = '.';
        t = std::copy_n(digits_.data(), kept_, t);
        if (sticky_) {
            *t++ = '1';
        }
        *t++ = 'e';
        const std::int64_t power =
            std::clamp(SaturatedAdd(scale_, exponentNegative_ ? -exponent_ : exponent_), -kFarPower, kFarPower);
        t = std::to_chars(t, text.data() + text.size(), power).ptr;
        DecimalScan number;
        number.digits = text.data();
        number.numberEnd = number.scanEnd = t;
        number.negative = negative_;
        number.found = true;
        const double value = DecimalValue(number);
        if (std::isinf(value)) {
            return false;
        }
        out = value;
        return true;
    }

private:
    enum class State : unsigned char {
        Idle,          // no field begun
        Lead,          // blanks before the number
        Sign,          // after its sign
        Point,         // after a '.' with no digit before it
        Integer,       // in the digits before the point
        Fraction,      // after the point, a digit seen
        ExponentMark,  // after the e
        ExponentSign,  // after the exponent's sign
        Exponent,      // in the exponent's digits
        Trail,         // blanks after a whole number
        Bad,           // not a number
    };

    const char* Refuse(const char* p) {
        state_ = State::Bad;
        return p;
    }

    // Digits of the integer part or of the fraction, in state_.
    const char* TakeDigits(const char* p, const char* const end) {
        const bool integer = state_ == State::Integer;
        if (kept_ == 0) {
            // Zeros before the first significant digit: those after the point
            // lower its power of ten, the others change nothing.
            const char* const zeros = p;
            p = SkipZeros(p, end);
            if (!integer) {
                scale_ = SaturatedAdd(scale_, zeros - p);
            }
        }
        for (; kept_ < kKeptNumberDigits && p < end && IsDecimalDigit(*p); ++p) {
            digits_[kept_++] = *p;
            scale_ += integer ? 1 : 0;
        }
        if (kept_ == kKeptNumberDigits) {
            const char* const rest = p;
            p = SkipDigits(p, end, sticky_);
            if (integer) {
                scale_ = SaturatedAdd(scale_, p - rest);
            }
        }
        return p;
    }

    const char* TakeExponentDigits(const char* p, const char* const end) {
        if (exponent_ == 0) {
            p = SkipZeros(p, end);
        }
        for (; p < end && IsDecimalDigit(*p); ++p) {
            exponent_ = exponent_ < kSaturated / 10 ? exponent_ * 10 + (*p - '0') : kSaturated;
        }
        return p;
    }

    State state_ = State::Idle;
    bool negative_ = false;
    bool exponentNegative_ = false;
    bool sticky_ = false;  // a digit past the kept ones is not zero
    std::size_t kept_ = 0;
    // The power of ten of the first significant digit, plus one: the value
    // is 0.<digits> times ten to the power scale_ + the written exponent.
    std::int64_t scale_ = 0;
    std::int64_t exponent_ = 0;  // as written, saturated
    std::array<char, kKeptNumberDigits> digits_{};
};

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
                p = SkipLineEnds(p, end, afterCr_, line_);
                if (p == end) {
                    return true;
                }
                afterCr_ = false;
                if (row_ == rows_) {
                    return Stop(LoadError::Changed);
                }
                inRow_ = true;
                column_ = 0;
                out_ = values_ + row_ * columns_;
            }
            const char* q = p;
            if (!number_.Active()) {
                // Most fields lie within the chunk: convert them where they are.
                const FieldScan scan = ScanField(p, end, out_[column_], q);
                if (scan == FieldScan::NotNumber) {
                    return Stop(LoadError::BadField);
                }
                if (scan != FieldScan::Number) {
                    number_.Start();
                }
            }
            if (number_.Active()) {
                // A field begun in an earlier chunk, or too long to convert
                // as written.
                q = number_.Feed(p, end);
                if (number_.Failed()) {
                    return Stop(LoadError::BadField);
                }
                if (q == end) {
                    return true;
                }
                if (!ConvertLong()) {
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
            if (!number_.Active()) {
                return Stop(LoadError::BadField);  // an empty one, after a comma
            }
            if (!ConvertLong()) {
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

    bool ConvertLong() { return number_.Finish(out_[column_]) || Stop(LoadError::BadField); }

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
    LongNumber number_;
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

// Each pass opens the path anew and then knows the file only by its
// descriptor: what the path names may change between the passes, even into a
// pipe or a device. The open does not wait (a FIFO would wait for a writer for
// ever), and what it opened is read only if it is a regular file.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : path_(path) {}
    ~FileSource() override { Close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool Open() override {
        Close();
        failed_ = false;
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            return false;
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
            Close();
            return false;
        }
        // A regular file is read as if the flag were not there; cleared all
        // the same, so that no file system may take it to mean otherwise.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            Close();
            return false;
        }
        // Files under /proc report a size of 0 whatever they hold: then the
        // size is unknown and the end of the file is the end.
        size_ = status.st_size > 0 ? std::optional<std::uintmax_t>(static_cast<std::uintmax_t>(status.st_size))
                                   : std::nullopt;
        return true;
    }
    std::optional<std::uintmax_t> Size() const override { return size_; }
    std::size_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                failed_ = true;
                return 0;
            }
        }
    }
    bool Failed() const override { return failed_; }
    void Close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    const std::filesystem::path& path_;
    int fd_ = -1;
    bool failed_ = false;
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
    FileSource source(path);
    return Load(source, options);
}

}  // namespace kalimora
