#include "window/cell_presentation.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace kalimora {

namespace {

__extension__ typedef unsigned __int128 Wide;  // GCC and Clang; ISO C++ has no 128-bit integer

// Below this magnitude a value times 10^7, rounded, fits 64 bits.
constexpr double kFastLimit = 9.0e11;

// x with seven decimals, for |x| < kFastLimit, from the exact binary value:
// x = m * 2^-s, so x * 10^7 = (m * 10^7) / 2^s, rounded half to even as
// std::to_chars rounds. Written backwards from the end of buffer; returns
// the first character.
char* WriteSevenDecimals(double x, char* end) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    // Below kFastLimit (< 2^40) the exponent is always negative: 12 < s <= 1074.
    const int s = (exponent == 0 ? 1074 : 1075 - exponent);
    std::uint64_t q = 0;
    // m * 10^7 < 2^77: past 77 bits of shift the value is below a half.
    if (s <= 77) {
        const Wide scaled = static_cast<Wide>(m) * 10'000'000u;
        q = static_cast<std::uint64_t>(scaled >> s);
        const Wide rest = scaled & ((static_cast<Wide>(1) << s) - 1);
        const Wide half = static_cast<Wide>(1) << (s - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }
    char* p = end;
    for (int k = 0; k < 7; ++k, q /= 10) *--p = static_cast<char>('0' + q % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q != 0);
    return p;
}

}  // namespace

std::string FormatValue(double x) {
    // Most values take the short way; a value that rounds to zero shows no
    // minus sign.
    if (std::abs(x) < kFastLimit) {
        char buffer[24];
        char* end = buffer + sizeof buffer;
        char* begin = WriteSevenDecimals(std::abs(x), end);
        if (std::signbit(x) && std::string_view(begin, end) != "0.0000000") *--begin = '-';
        return std::string(begin, end);
    }
    // The largest double has 309 integer digits.
    std::array<char, 400> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 7);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    if (text == "-0.0000000") text.remove_prefix(1);
    return std::string(text);
}

CellColor ValueColor(double x) {
    if (x >= 1.0) return MakeCellColor(255, 153, 153);
    if (x >= 0.8) return MakeCellColor(255, 170, 170);
    if (x >= 0.6) return MakeCellColor(255, 187, 187);
    if (x >= 0.4) return MakeCellColor(255, 204, 204);
    if (x >= 0.2) return MakeCellColor(255, 221, 221);
    if (x > 0.0) return MakeCellColor(255, 238, 238);
    if (x == 0.0) return MakeCellColor(255, 255, 255);
    if (x >= -0.2) return MakeCellColor(238, 238, 255);
    if (x >= -0.4) return MakeCellColor(221, 221, 255);
    if (x >= -0.6) return MakeCellColor(204, 204, 255);
    if (x >= -0.8) return MakeCellColor(187, 187, 255);
    return MakeCellColor(170, 170, 255);
}

}  // namespace kalimora
