#pragma once

// The reader's byte-level tools, shared by its two passes: byte classes,
// line-end searches and the word-at-a-time skips over runs of bytes. Inline,
// as they run inside the passes' inner loops.

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/decimal_text.h"

namespace kalimora::reading {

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

inline constexpr std::array<ByteClass, 256> kByteClass = MakeByteClasses();

inline ByteClass ClassOf(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

inline bool EndsField(char c) { return c == ',' || c == '\r' || c == '\n'; }

inline void NextLine(int& line) {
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

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7F;
inline constexpr std::uint64_t kHighs = 0x8080808080808080;

inline std::uint64_t LoadWord(const char* p) {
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
inline const char* SkipLineEnds(const char* p, const char* const end, bool& afterCr, int& line) {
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

// Steps over Plain bytes: printable ASCII other than a comma, and TAB. Whole
// 8-byte words first (a TAB stops them), the bulk of a file of numbers,
// faster than byte by byte.
inline const char* SkipPlain(const char* p, const char* const end) {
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
    while (p < end && ClassOf(*p) == Plain) {
        ++p;
    }
    return p;
}

constexpr bool IsAllDigits(std::uint64_t word) {
    return (word & (kOnes * 0xF0)) == kOnes * 0x30 && ((word + kOnes * 0x06) & (kOnes * 0xF0)) == kOnes * 0x30;
}

inline const char* SkipZeros(const char* p, const char* const end) {
    while (end - p >= 8 && LoadWord(p) == kOnes * '0') {
        p += 8;
    }
    while (p < end && *p == '0') {
        ++p;
    }
    return p;
}

// Steps over digits; `nonZero` is set when one of them is not '0'.
inline const char* SkipDigits(const char* p, const char* const end, bool& nonZero) {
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

inline const char* SkipBlanks(const char* p, const char* const end) {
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

}  // namespace kalimora::reading
