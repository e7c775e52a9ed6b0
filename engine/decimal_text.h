#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

// The one reader of decimal numbers in text, for every place that takes a
// number typed or written by a person: the data file reader, which wants a
// whole field to be a number, and the settings boxes, which take the number
// at the start of a box and ignore the rest. It reads the same whatever the
// locale: '.' is the decimal point, a comma never is.
//
// Header-only and inline so that the data file reader's loop over fields
// keeps the scan inlined: as a call it cost the largest file a tenth of its
// load time.

namespace kalimora {

constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
// The blanks allowed around a number: space and tab.
constexpr bool IsNumberBlank(char c) { return c == ' ' || c == '\t'; }

// Where the decimal number at the start of a text lies. Its grammar: blanks,
// an optional sign, digits with an optional '.' fraction ("5." and ".5" are
// numbers, "." is not), then an optional exponent: e or E, an optional sign
// and at least one digit. An 'e' with no digits after it is not part of the
// number ("1e" is the number 1 followed by an "e").
struct DecimalScan {
    // No sign, no blanks: [digits, numberEnd) is the number as written, for
    // the conversion. Both are the start of the text when it has no number.
    const char* digits = nullptr;
    const char* numberEnd = nullptr;
    // Where the scan of the grammar stopped: numberEnd when the number
    // ended on a character that cannot go on, further on when it took an
    // exponent mark and its sign without finding digits ("1e+" stops after
    // the '+'), or when there is no number, after the blanks, sign and '.'
    // it took. A caller that sees a text cut short (the end of a chunk) can
    // tell from scanEnd == end that more text could still make a number.
    const char* scanEnd = nullptr;
    bool negative = false;
    bool found = false;  // at least one digit before the exponent

    // The number runs up to scanEnd: nothing it took is left over.
    constexpr bool Whole() const { return found && numberEnd == scanEnd; }
};

[[gnu::always_inline]] constexpr DecimalScan ScanDecimal(const char* p, const char* const end) {
    DecimalScan scan;
    scan.digits = scan.numberEnd = p;
    while (p < end && IsNumberBlank(*p)) {
        ++p;
    }
    if (p < end && (*p == '+' || *p == '-')) {
        scan.negative = *p == '-';
        ++p;
    }
    const char* const digits = p;
    bool anyDigit = false;
    while (p < end && IsDecimalDigit(*p)) {
        ++p;
        anyDigit = true;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && IsDecimalDigit(*p)) {
            ++p;
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        scan.scanEnd = p;
        return scan;
    }
    scan.found = true;
    scan.digits = digits;
    scan.numberEnd = p;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        const char* const exponentDigits = p;
        while (p < end && IsDecimalDigit(*p)) {
            ++p;
        }
        if (p != exponentDigits) {
            scan.numberEnd = p;
        }
    }
    scan.scanEnd = p;
    return scan;
}

// True when the number written as [digits, end) (no sign, already scanned by
// ScanDecimal) is smaller than 1 in magnitude and not zero: then a result
// out of the double range is an underflow, not an overflow.
inline bool IsBelowOne(const char* p, const char* const end) {
    // The decimal exponent of the first non-zero digit, plus the written one.
    std::int64_t integerDigits = 0;
    std::int64_t firstNonZero = -1;
    while (p < end && IsDecimalDigit(*p)) {
        if (firstNonZero < 0 && *p != '0') {
            firstNonZero = integerDigits;
        }
        ++integerDigits;
        ++p;
    }
    std::int64_t leading = integerDigits - 1 - firstNonZero;
    bool found = firstNonZero >= 0;
    if (p < end && *p == '.') {
        ++p;
        std::int64_t position = -1;
        while (p < end && IsDecimalDigit(*p)) {
            if (!found && *p != '0') {
                found = true;
                leading = position;
            }
            --position;
            ++p;
        }
    }
    std::int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        // Far beyond any digit count a text can have, yet far from overflow.
        constexpr std::int64_t kSaturated = 1'000'000'000'000'000;
        while (p < end && IsDecimalDigit(*p)) {
            if (exponent < kSaturated) {
                exponent = exponent * 10 + (*p - '0');
            }
            ++p;
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return found && leading + exponent < 0;
}

// The value of a found number, correctly rounded. A magnitude too large for
// a double gives an infinity of the number's sign (a caller that cannot take
// one checks for it); one too small to hold even as a subnormal gives a zero
// of its sign.
inline double DecimalValue(const DecimalScan& scan) {
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(scan.digits, scan.numberEnd, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = IsBelowOne(scan.digits, scan.numberEnd) ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return scan.negative ? -value : value;
}

}  // namespace kalimora
