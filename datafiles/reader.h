#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "engine/data_matrix.h"

namespace kalimora {

// Why a data file did not load. The reader only reports; its caller decides
// what the user sees.
enum class LoadError {
    None,
    CannotOpen,   // missing, not a regular file, or a read error
    NoRows,       // no line with anything on it
    BadField,     // a used field is not a number in the accepted form
    TooManyRows,  // more than kMaxDataRows rows
    NotText,      // a used field holds a C0 control byte (TAB aside) or invalid UTF-8
    Changed,      // the file changed while it was read, so the two passes disagree
    OutOfMemory,  // an allocation failed
};

struct LoadResult {
    DataMatrix matrix;  // left default-constructed on every failure
    LoadError error = LoadError::None;
    int line = 0;  // 1-based line of the fault, 0 when none or when no line is to blame
    bool ok() const { return error == LoadError::None; }
};

// Bytes the reader fetches at a time: with the matrix, all the memory a load
// takes, whatever the size of the file.
inline constexpr std::size_t kReaderChunkBytes = std::size_t{1} << 20;

// A used field may be of any length. Of the significant digits of its number
// the reader keeps this many, then notes only whether any later one is not
// zero: no double has more than 767 significant digits, no midpoint between
// two of them more than 768, so the value rounds as the whole text would. Leading
// zeros and blanks are counted or dropped, so a field split between chunks,
// however long, takes a fixed amount of memory.
inline constexpr std::size_t kKeptNumberDigits = 800;

// A field up to this long that lies within one chunk is converted where it
// lies; a longer one is cut down to its kept digits first, so that the
// conversion never sees more than a few kilobytes.
inline constexpr std::size_t kMaxNumberFieldBytes = 4096;

// Test seam: the reader's settings for tests and the fuzzer; the program
// uses the defaults.
struct ReaderOptions {
    std::size_t chunkBytes = kReaderChunkBytes;  // 0 is taken as 1
    // Called before each large allocation of a load (the chunk buffer, the
    // matrix) with its size in bytes; a test throws std::bad_alloc from it.
    std::function<void(std::size_t bytes)> beforeAllocation;
    // Called in each pass (1 sizing, 2 reading) once the source is open and
    // its size taken, before a byte is read; a test changes the file here.
    std::function<void(int pass)> afterOpen;
};

// Parses the bytes of a whole comma-separated data file, through the same
// chunked two-pass reader as LoadDataFile.
//
// Lines end at CR LF, a lone CR or a lone LF, so files written on any system
// read alike; line numbers in results count every line, empty ones included.
// A UTF-8 byte-order mark at the very start is skipped. Exactly empty lines
// are skipped; every other line is one row, split at every comma. One empty
// last field (a trailing comma) is not counted. The column count is the
// smallest field count over the rows, at most kMatrixMaxUpper + 1; fields
// beyond it are ignored without a look at their bytes (a CR or LF in them
// still ends the line), so a note in any encoding may follow the numbers.
//
// A used field holds optional blanks (space, tab), an optional sign, digits
// with an optional '.' fraction ("5." and ".5" are both taken, "." is not), an
// optional exponent (e or E, optional sign, digits) and optional blanks. Any
// count of blanks, of leading zeros, of digits and of exponent digits is
// taken: "0001", "1.000" and "1" after 5,000 blanks all read as 1, and
// "1e0005" as 1e5. The text is read the same whatever the locale. The value is
// correctly rounded, to the same bits as the shortest text of the number. A
// magnitude too large for a double fails; one too small rounds to a subnormal
// or to a zero of the field's sign, as any careful conversion would.
//
// Faults of the file's shape (NotText, TooManyRows) are found while sizing,
// before any field is converted, so they win over a BadField earlier in the
// file; every byte of a used field is looked at for them, however long it is.
// Within each kind, the first fault in the file is the one reported. The
// sizing pass stops at the first row past kMaxDataRows; the reading pass
// stops at the first byte that makes a field no number.
LoadResult ParseDataText(std::string_view bytes, const ReaderOptions& options = {});

// Reads a regular file in two passes of bounded chunks: the first sizes the
// matrix, the second fills it. Each pass opens the path without waiting and
// reads what it opened only if that is a regular file, closing it after the
// pass: a pipe or device could block or never end, and the path may come to
// name one between the passes. A file whose size or shape changes between or
// during the passes fails as Changed rather than giving rows from two
// versions of it. An allocation failure fails the load as OutOfMemory; no
// exception leaves the reader.
LoadResult LoadDataFile(const std::filesystem::path& path, const ReaderOptions& options = {});

}  // namespace kalimora
