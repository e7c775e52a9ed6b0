#include "datafiles/filler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "engine/decimal_text.h"

namespace kalimora::reading {
namespace {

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

// Far beyond any count of digits a file can hold, yet far from overflow when
// two such counts are added.
constexpr std::int64_t kSaturated = 1'000'000'000'000'000'000;

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b) { return std::clamp(a + b, -kSaturated, kSaturated); }

}  // namespace

// ---------------------------------------------------------------------------
// LongNumber

void LongNumber::Start() {
    state_ = State::Lead;
    negative_ = false;
    exponentNegative_ = false;
    sticky_ = false;
    kept_ = 0;
    scale_ = 0;
    exponent_ = 0;
}

const char* LongNumber::Feed(const char* p, const char* const end) {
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

bool LongNumber::Finish(double& out) {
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

const char* LongNumber::Refuse(const char* p) {
    state_ = State::Bad;
    return p;
}

// Digits of the integer part or of the fraction, in state_.
const char* LongNumber::TakeDigits(const char* p, const char* const end) {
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

const char* LongNumber::TakeExponentDigits(const char* p, const char* const end) {
    if (exponent_ == 0) {
        p = SkipZeros(p, end);
    }
    for (; p < end && IsDecimalDigit(*p); ++p) {
        exponent_ = exponent_ < kSaturated / 10 ? exponent_ * 10 + (*p - '0') : kSaturated;
    }
    return p;
}

// ---------------------------------------------------------------------------
// Filler

bool Filler::Feed(const char* p, const char* const end) {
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

bool Filler::Finish() {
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

inline bool Filler::Stop(LoadError error) {
    error_ = error;
    return false;
}

inline bool Filler::ConvertLong() { return number_.Finish(out_[column_]) || Stop(LoadError::BadField); }

// Counts the field just converted. After the last used field of a row,
// the rest of the line is skipped unread; true while more fields are due.
inline bool Filler::EndField() {
    if (++column_ == columns_) {
        inRow_ = false;
        skipping_ = true;
        ++row_;
        return false;
    }
    return true;
}

}  // namespace kalimora::reading
