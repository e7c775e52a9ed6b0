#pragma once

#include <filesystem>
#include <string_view>

#include "engine/main_module.h"

namespace kalimora {

// Why a data file did not load. The reader only reports; its caller decides
// what the user sees.
enum class LoadError {
    None,
    CannotOpen,   // missing, not a regular file, or a read error
    NoRows,       // no line with anything on it
    BadField,     // a used field is not a number in the accepted form
    TooManyRows,  // more than kMaxDataRows rows
    NotText,      // a NUL or other C0 control byte (TAB, CR, LF aside), or invalid UTF-8
};

struct LoadResult {
    DataMatrix matrix;  // left default-constructed on every failure
    LoadError error = LoadError::None;
    int line = 0;  // 1-based line of the fault, 0 when none or when no line is to blame
    bool ok() const { return error == LoadError::None; }
};

// Parses the bytes of a whole comma-separated data file.
//
// Lines end at CR LF, a lone CR or a lone LF, so files written on any system
// read alike; line numbers in results count every line, empty ones included.
// A UTF-8 byte-order mark at the very start is skipped. Exactly empty lines
// are skipped; every other line is one row, split at every comma. One empty
// last field (a trailing comma) is not counted. The column count is the
// smallest field count over the rows, at most kMatrixMaxUpper + 1; fields
// beyond it are cut without notice and never converted.
//
// A used field holds optional blanks (space, tab), an optional sign, digits
// with an optional '.' fraction ("5." and ".5" are both taken, "." is not), an
// optional exponent (e or E, optional sign, digits) and optional blanks. The
// text is read the same whatever the locale. A magnitude too large for a
// double fails; one too small rounds to a subnormal or to a zero of the
// field's sign, as any careful conversion would.
//
// Faults of the file's shape (NotText, TooManyRows) are found while sizing,
// before any field is converted, so they win over a BadField earlier in the
// file. Within each kind, the first fault in the file is the one reported.
LoadResult ParseDataText(std::string_view bytes);

// Reads the whole file into memory once and parses it with ParseDataText, so
// that a file changing under the reader cannot make the two passes disagree.
// Only regular files are read: a pipe or device could block or never end.
LoadResult LoadDataFile(const std::filesystem::path& path);

}  // namespace kalimora
