#include "datafiles/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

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

bool EndsLine(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over the terminator at `p` (CR LF counts as one) and returns what follows.
const char* SkipTerminator(const char* p, const char* end) {
    if (*p == '\r' && p + 1 < end && p[1] == '\n') {
        return p + 2;
    }
    return p + 1;
}

void NextLine(int& line) {
    if (line < INT_MAX) {
        ++line;
    }
}

// Length of the well-formed UTF-8 sequence whose lead byte (0x80 or above) is
// at `p`, or 0. Overlong forms, surrogates and code points past U+10FFFF are
// not well formed.
std::size_t Utf8SequenceLength(const char* p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(p[1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

struct Shape {
    int rows = 0;
    int columns = kMaxColumns;
    LoadError error = LoadError::None;
    int line = 0;
};

// The sizing pass: counts rows and the usable column count, and checks that
// every byte of the file is text.
Shape MeasureShape(std::string_view text) {
    Shape shape;
    int line = 1;
    int fields = 1;  // capped at kMaxColumns + 1, which is all the column count needs
    bool lineEmpty = true;
    bool fieldEmpty = true;

    const auto endLine = [&]() {
        if (lineEmpty) {
            return true;
        }
        shape.columns = std::min(shape.columns, fieldEmpty ? fields - 1 : fields);
        if (++shape.rows > kMaxDataRows) {
            shape.error = LoadError::TooManyRows;
            shape.line = line;
            return false;
        }
        return true;
    };
    const auto fail = [&](LoadError error) {
        shape.error = error;
        shape.line = line;
        return shape;
    };

    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Most bytes are digits; a tight run over them keeps the byte-class
        // dispatch below for the few that matter.
        const char* const run = p;
        while (p < end && ClassOf(*p) == Plain) {
            ++p;
        }
        if (p != run) {
            lineEmpty = false;
            fieldEmpty = false;
            if (p == end) {
                break;
            }
        }
        switch (ClassOf(*p)) {
        case Plain:
            break;
        case Comma:
            lineEmpty = false;
            fieldEmpty = true;
            if (fields <= kMaxColumns) {
                ++fields;
            }
            ++p;
            break;
        case CarriageReturn:
        case LineFeed:
            if (!endLine()) {
                return shape;
            }
            p = SkipTerminator(p, end);
            NextLine(line);
            fields = 1;
            lineEmpty = true;
            fieldEmpty = true;
            break;
        case Control:
            return fail(LoadError::NotText);
        case NonAscii: {
            const std::size_t length = Utf8SequenceLength(p, end);
            if (length == 0) {
                return fail(LoadError::NotText);
            }
            lineEmpty = false;
            fieldEmpty = false;
            p += length;
            break;
        }
        }
    }
    if (!endLine()) {
        return shape;
    }
    if (shape.rows == 0) {
        shape.error = LoadError::NoRows;
    }
    return shape;
}

// True when the number written as `digits` (no sign, already checked against
// the grammar) is smaller than 1 in magnitude: then an out-of-range result
// from the conversion is an underflow, not an overflow.
bool IsTinyMagnitude(const char* digits, const char* end) {
    // Decimal exponent of the first non-zero digit; the grammar allows at most
    // one '.' between the digits.
    const char* p = digits;
    std::int64_t integerDigits = 0;
    std::int64_t firstNonZero = -1;
    while (p < end && IsDigit(*p)) {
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
        while (p < end && IsDigit(*p)) {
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
        constexpr std::int64_t kSaturated = 1'000'000'000'000'000;
        while (p < end && IsDigit(*p)) {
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

// Converts the field that starts at `p` and returns where it ends (at a
// comma, a line end or the end of the text), or null when it is not a number.
// The grammar is checked here, not left to the conversion, because the
// conversion would also take "inf", "nan" and a leading part of "1e" or
// "0x10".
const char* ParseField(const char* p, const char* end, double& out) {
    while (p < end && IsBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* const digits = p;
    std::size_t mantissaDigits = 0;
    while (p < end && IsDigit(*p)) {
        ++p;
        ++mantissaDigits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && IsDigit(*p)) {
            ++p;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        return nullptr;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        const char* const exponentDigits = p;
        while (p < end && IsDigit(*p)) {
            ++p;
        }
        if (p == exponentDigits) {
            return nullptr;
        }
    }
    const char* const number = p;
    while (p < end && IsBlank(*p)) {
        ++p;
    }
    if (p < end && *p != ',' && !EndsLine(*p)) {
        return nullptr;
    }

    double value = 0.0;
    const auto [stop, error] = std::from_chars(digits, number, value, std::chars_format::general);
    if (stop != number) {
        return nullptr;
    }
    if (error == std::errc::result_out_of_range && IsTinyMagnitude(digits, number)) {
        value = 0.0;
    } else if (error != std::errc{}) {
        return nullptr;
    }
    out = negative ? -value : value;
    return p;
}

LoadResult Failure(LoadError error, int line) {
    LoadResult result;
    result.error = error;
    result.line = line;
    return result;
}

}  // namespace

LoadResult ParseDataText(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    const Shape shape = MeasureShape(bytes);
    if (shape.error != LoadError::None) {
        return Failure(shape.error, shape.line);
    }

    const auto rows = static_cast<std::size_t>(shape.rows);
    const auto columns = static_cast<std::size_t>(shape.columns);
    DataMatrix matrix;
    matrix.RowUpper = static_cast<Index16>(shape.rows - 1);
    matrix.ColumnUpper = static_cast<Index16>(shape.columns - 1);
    matrix.Values.assign(rows * columns, 0.0);

    // The reading pass. It walks the buffer that was just sized, so it meets
    // the same rows with at least `columns` usable fields each; the bounds are
    // still checked so that no disagreement could ever write past the matrix.
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::size_t row = 0;
    int line = 1;
    while (p < end) {
        if (EndsLine(*p)) {
            p = SkipTerminator(p, end);
            NextLine(line);
            continue;
        }
        if (row == rows) {
            return Failure(LoadError::BadField, line);
        }
        double* const out = matrix.Values.data() + row * columns;
        for (std::size_t c = 0; c < columns; ++c) {
            p = ParseField(p, end, out[c]);
            if (p == nullptr) {
                return Failure(LoadError::BadField, line);
            }
            if (c + 1 < columns) {
                if (p == end || *p != ',') {
                    return Failure(LoadError::BadField, line);
                }
                ++p;
            }
        }
        while (p < end && !EndsLine(*p)) {
            ++p;
        }
        ++row;
    }
    LoadResult result;
    result.matrix = std::move(matrix);
    return result;
}

namespace {

// Reads every byte of a regular file; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return false;
    }
    std::error_code sizeError;
    const std::uintmax_t expected = std::filesystem::file_size(path, sizeError);
    // One byte more than expected, so that meeting the end of an unchanged
    // file needs no growth; a file that grows meanwhile is still read whole.
    bytes.resize(sizeError ? 4096 : static_cast<std::size_t>(expected) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        used += std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
        if (used < bytes.size()) {
            break;  // a short read: the end of the file, or an error
        }
    }
    if (std::ferror(file.get()) != 0) {
        return false;
    }
    bytes.resize(used);
    return true;
}

}  // namespace

LoadResult LoadDataFile(const std::filesystem::path& path) {
    std::error_code statusError;
    if (!std::filesystem::is_regular_file(path, statusError)) {
        return Failure(LoadError::CannotOpen, 0);
    }
    std::string bytes;
    try {
        if (!ReadWholeFile(path, bytes)) {
            return Failure(LoadError::CannotOpen, 0);
        }
    } catch (const std::bad_alloc&) {
        return Failure(LoadError::CannotOpen, 0);  // too large to hold in memory
    } catch (const std::length_error&) {
        return Failure(LoadError::CannotOpen, 0);
    }
    return ParseDataText(bytes);
}

}  // namespace kalimora
