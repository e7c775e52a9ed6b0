#pragma once

// Vector kernels behind the calculation routines, with a baseline (SSE2) and
// an AVX2 version chosen once at run time.
//
// Every kernel works on the weight matrices in place, row-major with a row
// stride of kCapacity, so nothing is cached between calls and whatever was
// written into a matrix by hand is what the next call sees. Each result
// element is accumulated in its own register lane, from 0.0 and in index
// order, with separate multiplies and adds (never fused): every lane computes
// exactly the operations of the scalar loop, so results match it bit for bit.
// Vectorising across independent outputs is what makes that possible.
//
// The kernels never throw. Sums are returned whole, finite or not; since an
// infinite or NaN partial sum stays non-finite to the end, the caller can tell
// from the final value alone that the scalar loop would have stopped, and
// replays that one sum with the checked scalar loop to stop at the same place.
//
// Results come in whole registers: the last register of rows (RowDotProducts)
// or of columns (WeightedColumnSums) may take lanes from the unused part of the
// matrix, never past its 200 x 200 capacity, which is a whole number of
// registers; so w must be the start of a matrix. Those lanes land in out past
// the requested count and mean nothing, so out must hold kCapacity elements.
// Nothing is ever written to a matrix outside the requested elements.

#include <cstddef>

#include "engine/main_module.h"

namespace kalimora::kernels {

// Row stride of both weight matrices.
inline constexpr std::ptrdiff_t kStride = static_cast<std::ptrdiff_t>(kCapacity);

struct Table {
    // out[r] = sum over c = 0, 1, ..., cols - 1 of w[r][c] * x[c], for r < rows.
    void (*RowDotProducts)(const double* w, const double* x, int rows, int cols, double* out);
    // out[c] = sum over r = 0, 1, ..., rows - 1 of d[r] * w[r][c], for c < cols.
    void (*WeightedColumnSums)(const double* w, const double* d, int rows, int cols, double* out);
    // w[k] = w[k] + scale * v[k] for k = 0, 1, ..., n - 1, stopping before the
    // first element whose new value would not be finite: that element and all
    // after it keep their values. Returns the number of elements written.
    int (*AddScaledRow)(double* w, double scale, const double* v, int n);
    // e[c] = e[c] + d[r] * w[r][c] for r = 0, 1, ..., rows - 1 in turn, for
    // c < cols: WeightedColumnSums continued over more rows, from whatever e
    // holds. The rows are taken row by row rather than column by column, for
    // rows just written and still in the cache. e is read and written in
    // whole registers, so it must hold kCapacity elements; the last register
    // of a row stays inside that row's capacity, so w may be any row.
    void (*AccumulateScaledRows)(double* e, const double* w, const double* d, int rows, int cols);
};

// Layer sizes the kernels take: 1 to 200 neurons. The routines leave any
// other size to the scalar loops.
inline bool Fits(int count) { return count >= 1 && count <= static_cast<int>(kCapacity); }

enum class Path { Baseline, Avx2 };

// The kernels in use: AVX2 when the processor and the operating system
// support it, the baseline otherwise, unless a path was forced with Use.
const Table& Active();
Path ActivePath();

bool Supported(Path path);
// Forces a path (tests and benchmarks compare both); returns false and
// changes nothing when the machine cannot run it.
bool Use(Path path);
// Back to the automatic choice.
void UseBest();

const char* Name(Path path);

namespace detail {
const Table& BaselineTable();
const Table& Avx2Table();

// The scalar end of a row update: w[k] += scale * v[k] for k from first up to
// n, one element at a time, stopping before the first value that is not
// finite so that the elements before it are still written. Returns where it
// stopped (n when every element was written).
inline int AddScaledElements(double* w, double scale, const double* v, int first, int n) {
    for (int k = first; k < n; ++k) {
        const double value = w[k] + scale * v[k];
        if (!__builtin_isfinite(value)) return k;
        w[k] = value;
    }
    return n;
}
}  // namespace detail

}  // namespace kalimora::kernels
