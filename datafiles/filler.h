#pragma once

// The reader's second pass: the used fields converted into the matrix the
// first pass sized.

#include <array>
#include <cstddef>
#include <cstdint>

#include "datafiles/byte_scan.h"
#include "datafiles/reader.h"

namespace kalimora::reading {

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

    void Start();

    // Takes the bytes of the field from `p` on. Returns `end` when it took
    // them all (the field may go on), the comma or line end that ends the
    // field, or, Failed(), the first byte that makes it no number: the field
    // fails there, whatever follows.
    const char* Feed(const char* p, const char* end);

    // Ends the field; false when what it took is not a whole number, or its
    // value is too large for a double.
    [[nodiscard]] bool Finish(double& out);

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

    const char* Refuse(const char* p);
    const char* TakeDigits(const char* p, const char* end);
    const char* TakeExponentDigits(const char* p, const char* end);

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
    // `values` holds rows * columns doubles, row by row.
    Filler(double* values, std::size_t rows, std::size_t columns) : values_(values), rows_(rows), columns_(columns) {}

    // False when the pass must stop at a fault, then in Error() and Line().
    [[nodiscard]] bool Feed(const char* p, const char* end);
    [[nodiscard]] bool Finish();

    LoadError Error() const { return error_; }
    int Line() const { return line_; }

private:
    bool Stop(LoadError error);
    bool ConvertLong();
    bool EndField();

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

}  // namespace kalimora::reading
