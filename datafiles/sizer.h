#pragma once

// The reader's first pass: the shape of the matrix and the faults of the
// file's shape, before any field is converted.

#include <array>

#include "datafiles/byte_scan.h"
#include "datafiles/reader.h"

namespace kalimora::reading {

inline constexpr int kMaxColumns = kMatrixMaxUpper + 1;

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
    [[nodiscard]] bool Feed(const char* p, const char* end);
    [[nodiscard]] bool Finish();
    // The shape so far; after a stop, the fields used so far are judged.
    Shape Result() const;

private:
    const char* RunOverFieldWords(const char* p, const char* end);
    const char* RunOverFields(const char* p, const char* end);
    bool StartContent();
    bool TakeContent();
    void EndLine();
    void MarkNotText();
    void BreakSequence();
    void StartSequence(unsigned char lead);
    int FirstNotTextLine() const;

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

}  // namespace kalimora::reading
