// Feeds arbitrary bytes to the data file reader and checks what must hold for
// every input, loaded or not.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datafiles/reader.h"

namespace {

using kalimora::DataMatrix;
using kalimora::LoadError;
using kalimora::LoadResult;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "reader invariant broken: %s\n", what);
        std::abort();
    }
}

std::size_t LineCount(std::string_view bytes) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            ++lines;
        }
    }
    return lines;
}

bool IsControlByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

// True when a field that a loaded matrix uses holds a control byte: the first
// `columns` fields of each non-empty line.
bool UsedFieldHasControlByte(std::string_view bytes, std::size_t columns) {
    std::size_t field = 0;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            field = 0;
        } else if (c == ',') {
            ++field;
        } else if (field < columns && IsControlByte(c)) {
            return true;
        }
    }
    return false;
}

// The same lines with every line end written as LF.
std::string WithLfEnds(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += bytes[i];
        }
    }
    return out;
}

void RequireSame(const LoadResult& a, const LoadResult& b, const char* what) {
    Require(a.error == b.error && a.line == b.line && a.matrix == b.matrix, what);
}

void CheckResult(std::string_view bytes, const LoadResult& result) {
    if (result.ok()) {
        const DataMatrix& m = result.matrix;
        Require(result.line == 0, "a loaded file blames no line");
        Require(m.RowUpper >= 0 && m.RowUpper < kalimora::kMaxDataRows, "row upper in range");
        Require(m.ColumnUpper >= 0 && m.ColumnUpper <= kalimora::kMatrixMaxUpper, "column upper in range");
        Require(m.Values.size() == m.RowCount() * m.ColumnCount(), "values sized rows x columns");
        Require(m.RowCount() <= LineCount(bytes), "no more rows than lines");
        for (const double v : m.Values) {
            Require(std::isfinite(v), "every value finite");
        }
        Require(!UsedFieldHasControlByte(bytes, m.ColumnCount()), "a control byte in a used field fails the file");
        return;
    }
    Require(result.matrix == DataMatrix{}, "a failure leaves no matrix");
    if (result.error == LoadError::NoRows) {
        Require(result.line == 0, "no rows blames no line");
    } else {
        Require(result.error != LoadError::CannotOpen && result.error != LoadError::Changed,
                "bytes can always be read");
        Require(result.line >= 1 && static_cast<std::size_t>(result.line) <= LineCount(bytes), "blamed line exists");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const LoadResult result = kalimora::ParseDataText(bytes);
    CheckResult(bytes, result);

    // The reader sees its input a chunk at a time; where the chunks end must
    // not matter, wherever a field, line end or UTF-8 sequence is cut.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, 3 + size % 61}) {
        kalimora::ReaderOptions options;
        options.chunkBytes = chunk;
        RequireSame(kalimora::ParseDataText(bytes, options), result, "the chunk size changes nothing");
    }

    const std::string lf = WithLfEnds(bytes);
    if (lf != bytes) {
        RequireSame(kalimora::ParseDataText(lf), result, "CR LF and CR files read like LF files");
    }
    // Blanks before the first field change nothing, yet make it too long to be
    // converted as written: cut down to its kept digits, it must give the same
    // bits as the conversion of the whole text.
    const char first = bytes.empty() ? '\0' : bytes.front();
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' || first == ' ' ||
        first == '\t') {
        const std::string padded = std::string(kalimora::kMaxNumberFieldBytes + 1, ' ') + std::string(bytes);
        RequireSame(kalimora::ParseDataText(padded), result, "blanks before a number change nothing");
    }

    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (!bytes.starts_with(kByteOrderMark)) {
        RequireSame(kalimora::ParseDataText(std::string(kByteOrderMark) + std::string(bytes)), result,
                    "a leading byte-order mark changes nothing");
    }
    return 0;
}
