// The kernels of engine/vector_kernels.h, once for every path. A path's file
// defines its register type V and includes this after its target pragma, so
// that everything here is compiled for that path's instructions and nothing
// else; the anonymous namespace keeps each file's copy to itself, so no
// function built for a wider path can stand in for a narrower one at link time.
//
// V supplies, for registers of V::kLanes doubles: Zero, Set1, Load, Store
// (unaligned), Strided (p[0], p[stride], ...), Add, Sub, Mul and AllFinite.
// For the row sums V also supplies Transpose (a square of kLanes registers
// turned round: register j then holds lane j of each) and kRowBlocks, the
// squares of rows a sweep keeps in flight.

#include <cstddef>

#include "engine/kernels/vector_kernels.h"

namespace kalimora::kernels {
namespace {

// Blocks registers of columns from c on, over every row in turn. The column
// values of b stay in registers for the whole block; the probe of a register
// (value - value) is 0 for a finite value and NaN otherwise, and a NaN stays.
template <class V, bool Update, bool Sum, bool Probe, int Blocks>
inline void ColumnBlock(double* m, std::ptrdiff_t stride, int rows, int c, const double* a, const double* b,
                        const double* d, double* out, typename V::T* probe) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    T acc[std::size_t{Blocks}], scale[std::size_t{Blocks}];
#pragma GCC unroll 8
    for (int k = 0; k < Blocks; ++k) {
        acc[k] = V::Zero();
        if constexpr (Update) scale[k] = V::Load(b + c + k * W);
    }
    double* row = m + c;
    for (int r = 0; r < rows; ++r, row += stride) {
        T ar{}, dr{};
        if constexpr (Update) ar = V::Set1(a[r]);
        if constexpr (Sum) dr = V::Set1(d[r]);
#pragma GCC unroll 8
        for (int k = 0; k < Blocks; ++k) {
            T w = V::Load(row + k * W);
            if constexpr (Update) {
                w = V::Add(w, V::Mul(ar, scale[k]));
                if constexpr (Probe) probe[k] = V::Add(probe[k], V::Sub(w, w));
                V::Store(row + k * W, w);
            }
            if constexpr (Sum) acc[k] = V::Add(acc[k], V::Mul(w, dr));
        }
    }
    if constexpr (Sum) {
#pragma GCC unroll 8
        for (int k = 0; k < Blocks; ++k) V::Store(out + c + k * W, acc[k]);
    }
}

// Four registers per block give every path enough independent additions in
// flight; what is left of the range goes one register at a time. Without
// Probe the result says nothing: where the updated values are summed, a value
// that is not finite makes its column's sum not finite (0 times infinity is
// NaN), and the caller checks the sums.
template <class V, bool Update, bool Sum, bool Probe>
bool Columns(double* m, std::ptrdiff_t stride, int rows, int c0, int c1, const double* a, const double* b,
             const double* d, double* out) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    constexpr int Blocks = W == 1 ? 8 : 4;
    T probe[std::size_t{Blocks}];
#pragma GCC unroll 8
    for (int k = 0; k < Blocks; ++k) probe[k] = V::Zero();
    int c = c0;
    for (; c + Blocks * W <= c1; c += Blocks * W)
        ColumnBlock<V, Update, Sum, Probe, Blocks>(m, stride, rows, c, a, b, d, out, probe);
    for (; c < c1; c += W) ColumnBlock<V, Update, Sum, Probe, 1>(m, stride, rows, c, a, b, d, out, probe);
    T all = probe[0];
#pragma GCC unroll 8
    for (int k = 1; k < Blocks; ++k) all = V::Add(all, probe[k]);
    return V::AllFinite(all);
}

template <class V>
bool UpdateColumns(Block m, ColumnRange c, const double* a, const double* b) {
    return Columns<V, true, false, true>(m.data, m.stride, m.rows, c.first, c.end, a, b, nullptr, nullptr);
}

template <class V>
void AddColumns(Block m, ColumnRange c, const double* a, const double* b) {
    Columns<V, true, false, false>(m.data, m.stride, m.rows, c.first, c.end, a, b, nullptr, nullptr);
}

template <class V>
void SumColumns(ConstBlock m, ColumnRange c, const double* d, double* out) {
    // Not written without Update.
    Columns<V, false, true, false>(const_cast<double*>(m.data), m.stride, m.rows, c.first, c.end, nullptr, nullptr, d,
                                   out);
}

template <class V>
void UpdateSumColumns(Block m, ColumnRange c, const double* a, const double* b, const double* d, double* out) {
    Columns<V, true, true, false>(m.data, m.stride, m.rows, c.first, c.end, a, b, d, out);
}

// Lanes are rows here: each register gathers one column of W consecutive
// rows. Only the menu's forward passes take this way; the training run keeps
// its matrices the other way round.
template <class V, int Blocks>
inline void RowBlock(const double* w, const double* x, int cols, double* out) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    T acc[std::size_t{Blocks}];
#pragma GCC unroll 8
    for (int k = 0; k < Blocks; ++k) acc[k] = V::Zero();
    for (int c = 0; c < cols; ++c) {
        const T xc = V::Set1(x[c]);
#pragma GCC unroll 8
        for (int k = 0; k < Blocks; ++k)
            acc[k] = V::Add(acc[k], V::Mul(V::Strided(w + k * W * kStride + c, kStride), xc));
    }
#pragma GCC unroll 8
    for (int k = 0; k < Blocks; ++k) V::Store(out + k * W, acc[k]);
}

template <class V>
void RowDotProducts(const double* w, const double* x, int rows, int cols, double* out) {
    constexpr int W = V::kLanes;
    constexpr int Blocks = W == 1 ? 8 : 4;
    const int lanes = (rows + W - 1) / W * W;
    int r = 0;
    for (; r + Blocks * W <= lanes; r += Blocks * W) RowBlock<V, Blocks>(w + r * kStride, x, cols, out + r);
    for (; r < lanes; r += W) RowBlock<V, 1>(w + r * kStride, x, cols, out + r);
}

// Lanes are rows again, but over rows that lie one after another in memory:
// for each register of columns, the products of a square of rows by columns
// are turned round in registers, and adding the turned registers in order
// adds each row's products in column order, which is the scalar loop's.
// Blocks squares go down the columns side by side; with one, the sweep reads
// the square's rows as one stretch of memory and the processor overlaps the
// sums of successive squares itself.
// Squares > 0 fixes the count of registers of columns, so that a sweep over
// a narrow panel is unrolled whole, its registers of x loaded once for all
// rows; Stride > 0 fixes the distance between rows, so that one pointer
// walks them. 0 takes either as it comes.
template <class R, int Blocks, int Squares, int Stride>
[[gnu::always_inline]] inline void RowSumBlock(const double* m, std::ptrdiff_t stride, int cols, const double* x,
                                               const typename R::T* xs, double* out) {
    using T = typename R::T;
    constexpr int W = R::kLanes;
    if constexpr (Stride > 0) stride = Stride;
    T acc[std::size_t{Blocks}];
#pragma GCC unroll 8
    for (int k = 0; k < Blocks; ++k) acc[k] = R::Load(out + k * W);
    const int end = Squares > 0 ? Squares * W : cols;
#pragma GCC unroll 4
    for (int c = 0; c < end; c += W) {
        const T xc = Squares > 0 ? xs[c / W] : R::Load(x + c);
#pragma GCC unroll 8
        for (int k = 0; k < Blocks; ++k) {
            T square[std::size_t{W}];
#pragma GCC unroll 8
            for (int i = 0; i < W; ++i) square[i] = R::Mul(R::Load(m + (k * W + i) * stride + c), xc);
            R::Transpose(square);
#pragma GCC unroll 8
            for (int j = 0; j < W; ++j) acc[k] = R::Add(acc[k], square[j]);
        }
    }
#pragma GCC unroll 8
    for (int k = 0; k < Blocks; ++k) R::Store(out + k * W, acc[k]);
}

template <class R, int Squares, int Stride>
void RowSumsOf(const double* m, std::ptrdiff_t stride, int rows, int cols, const double* x, double* out) {
    using T = typename R::T;
    constexpr int W = R::kLanes;
    constexpr int Blocks = R::kRowBlocks;
    T xs[std::size_t{Squares > 0 ? Squares : 1}];
#pragma GCC unroll 4
    for (int s = 0; s < Squares; ++s) xs[s] = R::Load(x + s * W);
    int r = 0;
    for (; r + Blocks * W <= rows; r += Blocks * W)
        RowSumBlock<R, Blocks, Squares, Stride>(m + r * stride, stride, cols, x, xs, out + r);
    for (; r < rows; r += W) RowSumBlock<R, 1, Squares, Stride>(m + r * stride, stride, cols, x, xs, out + r);
}

// The panels of the one-thread pass are four registers of the widest path
// wide, or what is left of the hidden layer, with rows as long as the panel
// is wide: those sweeps are unrolled whole.
template <class R, int Squares>
void RowSumsOver(const double* m, std::ptrdiff_t stride, int rows, int cols, const double* x, double* out) {
    if (stride == Squares * R::kLanes)
        RowSumsOf<R, Squares, Squares * R::kLanes>(m, stride, rows, cols, x, out);
    else
        RowSumsOf<R, Squares, 0>(m, stride, rows, cols, x, out);
}

template <class R>
void RowSums(ConstBlock block, int cols, const double* x, double* out) {
    constexpr int W = R::kLanes;
    const double* const m = block.data;
    const std::ptrdiff_t stride = block.stride;
    const int rows = block.rows;
    if constexpr (W == kMaxLanes) {
        switch (cols / W) {
        case 1: return RowSumsOver<R, 1>(m, stride, rows, cols, x, out);
        case 2: return RowSumsOver<R, 2>(m, stride, rows, cols, x, out);
        case 3: return RowSumsOver<R, 3>(m, stride, rows, cols, x, out);
        case 4: return RowSumsOver<R, 4>(m, stride, rows, cols, x, out);
        default: break;
        }
    }
    RowSumsOf<R, 0, 0>(m, stride, rows, cols, x, out);
}

template <class V>
int AddScaledRow(double* w, double scale, const double* v, int n) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    const T s = V::Set1(scale);
    int k = 0;
    for (; k + W <= n; k += W) {
        const T value = V::Add(V::Load(w + k), V::Mul(s, V::Load(v + k)));
        if (!V::AllFinite(value)) break;
        V::Store(w + k, value);
    }
    // The tail, or the register holding the first value that is not finite.
    for (; k < n; ++k) {
        const double value = w[k] + scale * v[k];
        if (!__builtin_isfinite(value)) return k;
        w[k] = value;
    }
    return n;
}

template <class V>
constexpr Table MakeTable(Path path, const char* name, bool (*supported)()) {
    return Table{path,          name,          V::kLanes,           supported,         UpdateColumns<V>,
                 AddColumns<V>, SumColumns<V>, UpdateSumColumns<V>, RowDotProducts<V>, AddScaledRow<V>,
                 RowSums<V>,    V::kLanes};
}

}  // namespace
}  // namespace kalimora::kernels
