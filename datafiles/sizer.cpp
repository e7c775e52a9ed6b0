#include "datafiles/sizer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/index.h"

namespace kalimora::reading {

bool Sizer::Feed(const char* p, const char* const end) {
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
            p = SkipPlain(p, end);
            if (p != run) {
                if (!TakeContent()) {
                    return false;
                }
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
        const ByteClass byteClass = ClassOf(*p);
        switch (byteClass) {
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
        case Plain:  // only right after a broken sequence
        case Control:
        case NonAscii:
            if (!TakeContent()) {
                return false;
            }
            if (byteClass == Control) {
                MarkNotText();
            } else if (byteClass == NonAscii) {
                StartSequence(b);
            }
            break;
        }
        ++p;
    }
    return true;
}

bool Sizer::Finish() {
    EndLine();
    return true;
}

Shape Sizer::Result() const {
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

// The same eight bytes at a time while they are plain bytes and commas:
// the commas of a word are counted at once. Byte k of a word is its bits
// 8k to 8k + 7, so the last byte is a comma when the top one is.
inline const char* Sizer::RunOverFieldWords(const char* p, const char* const end) {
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
inline const char* Sizer::RunOverFields(const char* p, const char* const end) {
    if constexpr (std::endian::native == std::endian::little) {
        p = RunOverFieldWords(p, end);
        if (skipLine_) {
            return p;
        }
    }
    for (;;) {
        const char* const run = p;
        p = SkipPlain(p, end);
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
inline bool Sizer::StartContent() {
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

// A byte of a field other than its ending comma.
inline bool Sizer::TakeContent() {
    if (!StartContent()) {
        return false;
    }
    fieldEmpty_ = false;
    return true;
}

inline void Sizer::EndLine() {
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

inline void Sizer::MarkNotText() {
    // field_ < columns_ <= kMaxColumns: later fields are skipped.
    int& first = firstNotText_[ToIndex(field_)];
    if (first == 0) {
        first = line_;
    }
}

inline void Sizer::BreakSequence() {
    utf8Pending_ = 0;
    MarkNotText();
}

// A lead byte (0x80 or above) of UTF-8. Overlong forms, surrogates and
// code points past U+10FFFF are not well formed, which the bounds of the
// second byte rule out.
inline void Sizer::StartSequence(unsigned char lead) {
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
int Sizer::FirstNotTextLine() const {
    int first = 0;
    for (int c = 0; c < columns_; ++c) {
        const int line = firstNotText_[ToIndex(c)];
        if (line != 0 && (first == 0 || line < first)) {
            first = line;
        }
    }
    return first;
}

}  // namespace kalimora::reading
