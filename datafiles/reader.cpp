#include "datafiles/reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "datafiles/byte_source.h"
#include "datafiles/filler.h"
#include "datafiles/sizer.h"

// The stages of a load, each in its own unit: byte_scan.h (byte classes and
// the word-at-a-time skips), sizer (pass 1), filler (pass 2) and byte_source
// (where the bytes come from, the byte-order mark, the loop of one pass).
namespace kalimora {
namespace {

using reading::ByteSource;

LoadResult Failure(LoadError error, int line) {
    LoadResult result;
    result.error = error;
    result.line = line;
    return result;
}

void BeforeAllocation(const ReaderOptions& options, std::size_t bytes) {
    if (options.beforeAllocation) {
        options.beforeAllocation(bytes);
    }
}

bool OpenPass(ByteSource& source, const ReaderOptions& options, int pass) {
    if (!source.Open()) {
        return false;
    }
    if (options.afterOpen) {
        options.afterOpen(pass);
    }
    return true;
}

LoadResult Load(ByteSource& source, const ReaderOptions& options) {
    try {
        const std::size_t chunkBytes = std::max<std::size_t>(options.chunkBytes, 1);
        BeforeAllocation(options, chunkBytes);
        const auto storage = std::make_unique_for_overwrite<char[]>(chunkBytes);
        const std::span<char> buffer(storage.get(), chunkBytes);

        reading::Sizer sizer;
        if (!OpenPass(source, options, 1)) {
            return Failure(LoadError::CannotOpen, 0);
        }
        // A stop of the sizer's own is in its result.
        const reading::PassEnd sizing = reading::RunPass(source, source.Size(), buffer, sizer);
        source.Close();
        if (sizing.sourceError != LoadError::None) {
            return Failure(sizing.sourceError, 0);
        }
        const reading::Shape shape = sizer.Result();
        if (shape.error != LoadError::None) {
            return Failure(shape.error, shape.line);
        }

        const auto rows = static_cast<std::size_t>(shape.rows);
        const auto columns = static_cast<std::size_t>(shape.columns);
        DataMatrix matrix;
        matrix.RowUpper = static_cast<Index16>(shape.rows - 1);
        matrix.ColumnUpper = static_cast<Index16>(shape.columns - 1);
        BeforeAllocation(options, rows * columns * sizeof(double));
        matrix.Values.assign(rows * columns, 0.0);

        // The second pass reads exactly the bytes the first one sized.
        reading::Filler filler(matrix.Values.data(), rows, columns);
        if (!OpenPass(source, options, 2)) {
            return Failure(LoadError::CannotOpen, 0);
        }
        if (source.Size() && *source.Size() != sizing.consumed) {
            return Failure(LoadError::Changed, 0);
        }
        const reading::PassEnd filling = reading::RunPass(source, sizing.consumed, buffer, filler);
        source.Close();
        if (filling.sourceError != LoadError::None) {
            return Failure(filling.sourceError, 0);
        }
        if (filling.stopped) {
            // A change is the file's as a whole; no line of it is to blame.
            return Failure(filler.Error(), filler.Error() == LoadError::Changed ? 0 : filler.Line());
        }
        LoadResult result;
        result.matrix = std::move(matrix);
        return result;
    } catch (const std::bad_alloc&) {
        source.Close();
        return Failure(LoadError::OutOfMemory, 0);
    }
}

}  // namespace

LoadResult ParseDataText(std::string_view bytes, const ReaderOptions& options) {
    reading::MemorySource source(bytes);
    return Load(source, options);
}

LoadResult LoadDataFile(const std::filesystem::path& path, const ReaderOptions& options) {
    reading::FileSource source(path);
    return Load(source, options);
}

}  // namespace kalimora
