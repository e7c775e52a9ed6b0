// The kernels of engine/vector_kernels.h, once for every path. A path's file
// defines its register type V and includes this after its target pragma, so
// that everything here is compiled for that path's instructions and nothing
// else; the anonymous namespace keeps each file's copy to itself, so no
// function built for a wider path can stand in for a narrower one at link time.
//
// V supplies, for registers of V::kLanes doubles: Zero, Set1, Load, Store
// (unaligned), Strided (p[0], p[stride], ...), First (lane 0), Add, Sub,
// Mul, Div and AllFinite.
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
// flight; what is left of the range goes in one block of what it has. Without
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
    // What is left goes in one sweep too, its registers side by side: one
    // register at a time, each row's add would wait on the last.
    if constexpr (Blocks == 4) {
        switch ((c1 - c) / W) {
        case 3: ColumnBlock<V, Update, Sum, Probe, 3>(m, stride, rows, c, a, b, d, out, probe); break;
        case 2: ColumnBlock<V, Update, Sum, Probe, 2>(m, stride, rows, c, a, b, d, out, probe); break;
        case 1: ColumnBlock<V, Update, Sum, Probe, 1>(m, stride, rows, c, a, b, d, out, probe); break;
        default: break;
        }
    } else {
        for (; c < c1; c += W) ColumnBlock<V, Update, Sum, Probe, 1>(m, stride, rows, c, a, b, d, out, probe);
    }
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
// Fresh starts the sums at 0.0 rather than at what out holds.
template <class R, int Blocks, int Squares, int Stride, bool Fresh>
[[gnu::always_inline]] inline void RowSumBlock(const double* m, std::ptrdiff_t stride, int cols, const double* x,
                                               const typename R::T* xs, double* out) {
    using T = typename R::T;
    constexpr int W = R::kLanes;
    if constexpr (Stride > 0) stride = Stride;
    T acc[std::size_t{Blocks}];
#pragma GCC unroll 8
    for (int k = 0; k < Blocks; ++k) acc[k] = Fresh ? R::Zero() : R::Load(out + k * W);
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

template <class R, int Squares, int Stride, bool Fresh = false>
void RowSumsOf(const double* m, std::ptrdiff_t stride, int rows, int cols, const double* x, double* out) {
    using T = typename R::T;
    constexpr int W = R::kLanes;
    constexpr int Blocks = R::kRowBlocks;
    T xs[std::size_t{Squares > 0 ? Squares : 1}];
#pragma GCC unroll 4
    for (int s = 0; s < Squares; ++s) xs[s] = R::Load(x + s * W);
    int r = 0;
    for (; r + Blocks * W <= rows; r += Blocks * W)
        RowSumBlock<R, Blocks, Squares, Stride, Fresh>(m + r * stride, stride, cols, x, xs, out + r);
    for (; r < rows; r += W) RowSumBlock<R, 1, Squares, Stride, Fresh>(m + r * stride, stride, cols, x, xs, out + r);
}

// The panels of the one-thread pass are four registers of the widest path
// wide, or what is left of the hidden layer, with rows as long as the panel
// is wide: those sweeps are unrolled whole.
template <class R, int Squares, bool Fresh>
void RowSumsOver(const double* m, std::ptrdiff_t stride, int rows, int cols, const double* x, double* out) {
    if (stride == Squares * R::kLanes)
        RowSumsOf<R, Squares, Squares * R::kLanes, Fresh>(m, stride, rows, cols, x, out);
    else
        RowSumsOf<R, Squares, 0, Fresh>(m, stride, rows, cols, x, out);
}

template <class R, bool Fresh = false>
void RowSums(ConstBlock block, int cols, const double* x, double* out) {
    constexpr int W = R::kLanes;
    const double* const m = block.data;
    const std::ptrdiff_t stride = block.stride;
    const int rows = block.rows;
    if constexpr (W == kMaxLanes) {
        switch (cols / W) {
        case 1: return RowSumsOver<R, 1, Fresh>(m, stride, rows, cols, x, out);
        case 2: return RowSumsOver<R, 2, Fresh>(m, stride, rows, cols, x, out);
        case 3: return RowSumsOver<R, 3, Fresh>(m, stride, rows, cols, x, out);
        case 4: return RowSumsOver<R, 4, Fresh>(m, stride, rows, cols, x, out);
        default: break;
        }
    }
    RowSumsOf<R, 0, 0, Fresh>(m, stride, rows, cols, x, out);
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

// The logistic steps of a pass over a layer of n neurons. The exponentials
// come first, one call after another (__builtin_exp is the library's exp, as
// std::exp is, and no copy of an inline function), so that the processor
// overlaps the calls; then the divisions and the rest go in whole registers
// with the same operations as the scalar steps of engine/neuron.h, and what
// is left of the layer one neuron at a time. Nothing past n is written.
// False when a sum or the exponential of its negation is not finite.
inline bool TakeExponentials(const double* sums, int n, double* out) {
    bool finite = true;
    for (int i = 0; i < n; ++i) {
        const double e = __builtin_exp(-sums[i]);
        finite = finite && __builtin_isfinite(sums[i]) && __builtin_isfinite(e);
        out[i] = e;
    }
    return finite;
}

template <class V>
bool Logistic(const double* sums, int n, double* activations, double* slopes) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    const bool finite = TakeExponentials(sums, n, activations);
    const T one = V::Set1(1.0);
    int i = 0;
    for (; i + W <= n; i += W) {
        const T y = V::Div(one, V::Add(one, V::Load(activations + i)));
        V::Store(activations + i, y);
        V::Store(slopes + i, V::Mul(y, V::Sub(one, y)));
    }
    for (; i < n; ++i) {
        const double y = 1.0 / (1.0 + activations[i]);
        activations[i] = y;
        slopes[i] = y * (1.0 - y);
    }
    return finite;
}

template <class V>
bool OutputErrors(const double* sums, const double* teach, double eta, int n, OutputSteps out) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    const bool finite = TakeExponentials(sums, n, out.outputs);
    const T one = V::Set1(1.0), scale = V::Set1(eta);
    int i = 0;
    for (; i + W <= n; i += W) {
        const T y = V::Div(one, V::Add(one, V::Load(out.outputs + i)));
        const T slope = V::Mul(y, V::Sub(one, y));
        const T miss = V::Sub(V::Load(teach + i), y);
        V::Store(out.outputs + i, y);
        V::Store(out.deltas + i, V::Mul(miss, slope));
        V::Store(out.scaled + i, V::Mul(V::Mul(scale, miss), slope));
    }
    for (; i < n; ++i) {
        const double y = 1.0 / (1.0 + out.outputs[i]);
        const double slope = y * (1.0 - y), miss = teach[i] - y;
        out.outputs[i] = y;
        out.deltas[i] = miss * slope;
        out.scaled[i] = eta * miss * slope;
    }
    return finite;
}

template <class V>
bool ScaledSteps(const double* errors, const double* slopes, double eta, int n, double* steps) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    const T scale = V::Set1(eta);
    T probe = V::Zero();
    int i = 0;
    for (; i + W <= n; i += W) {
        const T error = V::Load(errors + i);
        probe = V::Add(probe, V::Sub(error, error));
        V::Store(steps + i, V::Mul(V::Mul(scale, error), V::Load(slopes + i)));
    }
    bool finite = V::AllFinite(probe);
    for (; i < n; ++i) {
        finite = finite && __builtin_isfinite(errors[i]);
        steps[i] = eta * errors[i] * slopes[i];
    }
    return finite;
}

// Whether every lane of n registers is finite: x - x is 0 for a finite x
// and NaN otherwise, and a NaN stays.
template <class V, std::size_t N>
inline bool AllFiniteIn(const typename V::T (&r)[N]) {
    typename V::T probe = V::Zero();
#pragma GCC unroll 8
    for (std::size_t k = 0; k < N; ++k) probe = V::Add(probe, V::Sub(r[k], r[k]));
    return V::AllFinite(probe);
}

// A row of a network that fits one line of lanes (FitsOneLine): W1 rows and
// W2 rows eight doubles apart, eight rows of W2. The steps of TrainRow
// without its loops over panels and ranges, the sums and updates in whole
// registers. At such sizes a row is a chain of short steps, each waiting for
// the one before, with its exponentials in two runs of calls that take most
// of its time; a call keeps no vector register, so whatever crosses one goes
// through memory, and each trip there and back is on the chain if the next
// step waits for it. So:
// - the first sum of each layer goes to its exponential from its register,
//   the others are read back while the calls before them run;
// - the last hidden activation, and the last output's steps, go on from
//   theirs;
// - W2 is turned round into its columns only after the hidden exponentials,
//   so that none of it crosses a call, for output sums taken one hidden
//   neuron at a time, in the scalar loop's order;
// - the runs of calls carry as little else as can be: the sums are checked
//   in whole registers first and the exponentials after the run, each
//   division follows its exponential so that it overlaps the next call, and
//   the slopes wait until after the run.
// Terms of neurons past the layer sizes would add zeros to sums that started
// at +0.0, which changes none of them, so they are left out; those lanes
// stay zero, as TrainRow leaves them, and so the registers' lanes past the
// layers are finite whenever the layers' are. steps holds the pending step
// of W1 coming in (with Pending) and the row's own going out.
template <class V, bool Pending>
[[gnu::always_inline]] inline bool LineRow(const PassLayout& m, const PassVectors& v, double eta, const double* x,
                                           const double* previous, const double* t,
                                           typename V::T (&steps)[kMaxLanes / V::kLanes]) {
    using T = typename V::T;
    constexpr int W = V::kLanes, H = kMaxLanes / W;
    // The layers' sizes and vectors as values of the row's own: the calls
    // could change any memory they were read from, as far as the compiler
    // knows, and each read again would lengthen the runs of calls.
    const int hidden = m.hidden, outputs = m.outputs;
    const double* const hiddenSum = v.hiddenSum;
    double* const hiddenLayer = v.hiddenLayer;
    const double* const outputSum = v.outputSum;
    double* const outputLayer = v.outputLayer;
    double* const outputDelta = v.outputDelta;
    double* const outputScale = v.outputScale;

    T acc[std::size_t{H}];
#pragma GCC unroll 8
    for (int j = 0; j < H; ++j) acc[j] = V::Zero();
    double* w1 = m.w1;
    for (int i = 0; i < m.inputs; ++i, w1 += kMaxLanes) {
        const T xi = V::Set1(x[i]);
        T pi{};
        if constexpr (Pending) pi = V::Set1(previous[i]);
#pragma GCC unroll 8
        for (int j = 0; j < H; ++j) {
            T w = V::Load(w1 + j * W);
            if constexpr (Pending) {
                w = V::Add(w, V::Mul(pi, steps[j]));
                V::Store(w1 + j * W, w);
            }
            acc[j] = V::Add(acc[j], V::Mul(w, xi));
        }
    }
#pragma GCC unroll 8
    for (int j = 0; j < H; ++j) V::Store(v.hiddenSum + j * W, acc[j]);

    // With its sum finite, an exponential is not a number only where it
    // overflowed, and then its activation 1 / (1 + e) is exactly zero; a
    // finite one gives 1 + e no larger than the largest double, and so an
    // activation above zero. The activations are checked after the run of
    // calls, which then carries nothing but the calls and divisions.
    const auto overflowed = [](const double* layer, int n, double last) {
        double least = last;
        for (int k = 0; k + 1 < n; ++k) least = layer[k] < least ? layer[k] : least;
        return !(least > 0.0);
    };
    bool finite = AllFiniteIn<V>(acc);
    double sum = V::First(acc[0]), y = 0.0;
#pragma GCC unroll 8
    for (int h = 0; h < kMaxLanes; ++h) {
        const double e = __builtin_exp(-sum);
        y = 1.0 / (1.0 + e);
        hiddenLayer[h] = y;
        if (h + 1 == hidden) break;
        sum = hiddenSum[h + 1];
    }
    if (!finite || overflowed(hiddenLayer, hidden, y)) return false;

    // column[h][k]: W2's column h over output register k. Rows of W2 past
    // the registers that hold an output are zeros, and left out.
    const int outputBlocks = (outputs + W - 1) / W;
    T column[std::size_t{kMaxLanes}][std::size_t{H}];
#pragma GCC unroll 8
    for (int k = 0; k < H; ++k) {
        if (k >= outputBlocks) {
#pragma GCC unroll 8
            for (int h = 0; h < kMaxLanes; ++h) column[h][k] = V::Zero();
            continue;
        }
#pragma GCC unroll 8
        for (int j = 0; j < H; ++j) {
            T square[std::size_t{W}];
#pragma GCC unroll 8
            for (int i = 0; i < W; ++i) square[i] = V::Load(m.w2 + (k * W + i) * kMaxLanes + j * W);
            V::Transpose(square);
#pragma GCC unroll 8
            for (int c = 0; c < W; ++c) column[j * W + c][k] = square[c];
        }
    }
    T out[std::size_t{H}];
#pragma GCC unroll 8
    for (int k = 0; k < H; ++k) out[k] = V::Zero();
#pragma GCC unroll 8
    for (int h = 0; h < kMaxLanes; ++h) {
        const bool last = h + 1 == hidden;
        const T z = V::Set1(last ? y : hiddenLayer[h]);
#pragma GCC unroll 8
        for (int k = 0; k < H; ++k)
            if (k < outputBlocks) out[k] = V::Add(out[k], V::Mul(column[h][k], z));
        if (last) break;
    }
#pragma GCC unroll 8
    for (int k = 0; k < H; ++k) V::Store(v.outputSum + k * W, out[k]);

    finite = AllFiniteIn<V>(out);
    sum = V::First(out[0]);
    double delta = 0.0, scaled = 0.0;
#pragma GCC unroll 8
    for (int o = 0; o < kMaxLanes; ++o) {
        const double e = __builtin_exp(-sum);
        y = 1.0 / (1.0 + e);
        const double slopeY = y * (1.0 - y), miss = t[o] - y;
        delta = miss * slopeY;
        scaled = eta * miss * slopeY;
        outputLayer[o] = y;
        outputDelta[o] = delta;
        outputScale[o] = scaled;
        if (o + 1 == outputs) break;
        sum = outputSum[o + 1];
    }
    if (!finite || overflowed(outputLayer, outputs, y)) return false;

    const T one = V::Set1(1.0);
    T z[std::size_t{H}], slope[std::size_t{H}], error[std::size_t{H}];
#pragma GCC unroll 8
    for (int j = 0; j < H; ++j) {
        z[j] = V::Load(hiddenLayer + j * W);
        slope[j] = V::Mul(z[j], V::Sub(one, z[j]));
        V::Store(v.hiddenSlope + j * W, slope[j]);
        error[j] = V::Zero();
    }
#pragma GCC unroll 8
    for (int o = 0; o < kMaxLanes; ++o) {
        const bool last = o + 1 == outputs;
        const T scale = V::Set1(last ? scaled : outputScale[o]), d = V::Set1(last ? delta : outputDelta[o]);
        double* const w2 = m.w2 + o * kMaxLanes;
#pragma GCC unroll 8
        for (int j = 0; j < H; ++j) {
            const T w = V::Add(V::Load(w2 + j * W), V::Mul(scale, z[j]));
            V::Store(w2 + j * W, w);
            error[j] = V::Add(error[j], V::Mul(w, d));
        }
        if (last) break;
    }
    const T rate = V::Set1(eta);
#pragma GCC unroll 8
    for (int j = 0; j < H; ++j) {
        V::Store(v.error + j * W, error[j]);
        steps[j] = V::Mul(V::Mul(rate, error[j]), slope[j]);
        V::Store(v.hiddenScale + j * W, steps[j]);
    }
    return AllFiniteIn<V>(error);
}

template <class V, bool Pending>
bool TrainLineRow(const PassLayout& m, const PassVectors& v, double eta, const double* x, const double* previous,
                  const double* t) {
    constexpr int W = V::kLanes, H = kMaxLanes / W;
    typename V::T steps[std::size_t{H}];
#pragma GCC unroll 8
    for (int j = 0; j < H; ++j) steps[j] = Pending ? V::Load(v.hiddenScale + j * W) : V::Zero();
    return LineRow<V, Pending>(m, v, eta, x, previous, t, steps);
}

// Row after row in one call, each row's step for W1 kept in registers for
// the next: a call between rows would send it through memory and back.
template <class V>
bool TrainLineRows(const PassLayout& m, const PassVectors& v, double eta, const double* x, const double* previous,
                   const double* t, int rows, double* outputs) {
    constexpr int W = V::kLanes, H = kMaxLanes / W;
    const std::ptrdiff_t inputs = m.inputs, teach = m.outputs;
    typename V::T steps[std::size_t{H}];
#pragma GCC unroll 8
    for (int j = 0; j < H; ++j) steps[j] = V::Load(v.hiddenScale + j * W);
    const auto taken = [&] {
        for (int o = 0; o < m.outputs; ++o) outputs[o] = v.outputLayer[o];
        previous = x;
        x += inputs;
        t += teach;
        outputs += teach;
    };
    int r = 0;
    if (previous == nullptr && rows > 0) {
        if (!LineRow<V, false>(m, v, eta, x, nullptr, t, steps)) return false;
        taken();
        r = 1;
    }
    for (; r < rows; ++r) {
        // The next row on its way while this one goes.
        if (r + 1 < rows) {
            for (int i = 0; i < m.inputs; i += kMaxLanes) __builtin_prefetch(x + inputs + i);
            __builtin_prefetch(t + teach);
        }
        if (!LineRow<V, true>(m, v, eta, x, previous, t, steps)) return false;
        taken();
    }
    return true;
}

template <class V>
bool TrainRow(const PassLayout& m, const PassVectors& v, double eta, const double* x, const double* previous,
              const double* t) {
    if (FitsOneLine(m)) {
        return previous == nullptr ? TrainLineRow<V, false>(m, v, eta, x, previous, t)
                                   : TrainLineRow<V, true>(m, v, eta, x, previous, t);
    }
    const std::ptrdiff_t inputs = m.inputs, outputRows = m.outputRows;
    for (int first = 0; first < m.lanes; first += m.panel) {
        const int width = m.lanes - first < m.panel ? m.lanes - first : m.panel;
        double* const w1 = m.w1 + inputs * first;
        if (previous == nullptr)
            Columns<V, false, true, false>(w1, width, m.inputs, 0, width, nullptr, nullptr, x, v.hiddenSum + first);
        else
            Columns<V, true, true, false>(w1, width, m.inputs, 0, width, previous, v.hiddenScale + first, x,
                                          v.hiddenSum + first);
    }
    if (!Logistic<V>(v.hiddenSum, m.hidden, v.hiddenLayer, v.hiddenSlope)) return false;
    // The first panel starts the output sums at 0.0.
    for (int first = 0; first < m.lanes; first += m.panel) {
        const int width = m.lanes - first < m.panel ? m.lanes - first : m.panel;
        const ConstBlock panel(m.w2 + outputRows * first, width, m.outputs);
        if (first == 0)
            RowSums<V, true>(panel, width, v.hiddenLayer, v.outputSum);
        else
            RowSums<V>(panel, width, v.hiddenLayer + first, v.outputSum);
    }
    if (!OutputErrors<V>(v.outputSum, t, eta, m.outputs, {v.outputLayer, v.outputDelta, v.outputScale})) return false;
    for (int first = 0; first < m.lanes; first += m.panel) {
        const int width = m.lanes - first < m.panel ? m.lanes - first : m.panel;
        // Only the outputs' rows: the rows that make up the last register
        // stay zero.
        Columns<V, true, true, false>(m.w2 + outputRows * first, width, m.outputs, 0, width, v.outputScale,
                                      v.hiddenLayer + first, v.outputDelta, v.error + first);
    }
    return ScaledSteps<V>(v.error, v.hiddenSlope, eta, m.hidden, v.hiddenScale);
}

// The module's matrices into the panels of a network that fits one line,
// with PackWeights' squares: W1 in one panel a line wide, its last square
// reading past the inputs but never past a row of the module's matrix
// (kStride is a whole number of registers), and keeping nothing it read
// there; W2 a square of lines, zeros first and then the module's rows.
template <class V>
void PackLine(const PassLayout& m, const double* inputHidden, const double* hiddenOutput) {
    using T = typename V::T;
    constexpr int W = V::kLanes, H = kMaxLanes / W;
    for (int i0 = 0; i0 < m.inputs; i0 += W) {
#pragma GCC unroll 8
        for (int j = 0; j < H; ++j) {
            T square[std::size_t{W}];
#pragma GCC unroll 8
            for (int a = 0; a < W; ++a) {
                const int h = j * W + a;
                square[a] = h < m.hidden ? V::Load(inputHidden + std::ptrdiff_t{h} * kStride + i0) : V::Zero();
            }
            V::Transpose(square);
#pragma GCC unroll 8
            for (int b = 0; b < W; ++b)
                if (i0 + b < m.inputs) V::Store(m.w1 + std::ptrdiff_t{i0 + b} * kMaxLanes + j * W, square[b]);
        }
    }
#pragma GCC unroll 8
    for (int k = 0; k < kMaxLanes * H; ++k) V::Store(m.w2 + k * W, V::Zero());
    for (int o = 0; o < m.outputs; ++o)
        for (int h = 0; h < m.hidden; ++h) m.w2[o * kMaxLanes + h] = hiddenOutput[std::ptrdiff_t{o} * kStride + h];
}

// The module's matrices (kStride apart, W1 [hidden][input], W2
// [output][hidden]) into the pass's panels and back. W1 is turned round a
// square of registers at a time: the rows of a square are whole registers of
// one hidden neuron's inputs, and its columns those of one input's hidden
// neurons. Going in, everything past the layer sizes becomes zero; coming
// back, nothing past them is written.
template <class V>
void PackWeights(const PassLayout& m, const double* inputHidden, const double* hiddenOutput) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    if (FitsOneLine(m)) return PackLine<V>(m, inputHidden, hiddenOutput);
    const int wholeInputs = m.inputs / W * W;
    for (int first = 0; first < m.lanes; first += m.panel) {
        const int width = m.lanes - first < m.panel ? m.lanes - first : m.panel;
        double* const w1 = m.w1 + std::ptrdiff_t{m.inputs} * first;
        for (int h0 = first; h0 < first + width; h0 += W) {
            for (int i0 = 0; i0 < wholeInputs; i0 += W) {
                T square[std::size_t{W}];
#pragma GCC unroll 8
                for (int a = 0; a < W; ++a)
                    square[a] = h0 + a < m.hidden ? V::Load(inputHidden + std::ptrdiff_t{h0 + a} * kStride + i0)
                                                  : V::Zero();
                V::Transpose(square);
#pragma GCC unroll 8
                for (int b = 0; b < W; ++b) V::Store(w1 + std::ptrdiff_t{i0 + b} * width + (h0 - first), square[b]);
            }
            for (int i = wholeInputs; i < m.inputs; ++i)
                for (int h = h0; h < h0 + W; ++h)
                    w1[std::ptrdiff_t{i} * width + (h - first)] =
                        h < m.hidden ? inputHidden[std::ptrdiff_t{h} * kStride + i] : 0.0;
        }
        double* w2 = m.w2 + std::ptrdiff_t{m.outputRows} * first;
        for (int o = 0; o < m.outputRows; ++o, w2 += width)
            for (int h = first; h < first + width; ++h)
                w2[h - first] = o < m.outputs && h < m.hidden ? hiddenOutput[std::ptrdiff_t{o} * kStride + h] : 0.0;
    }
}

template <class V>
void UnpackWeights(const PassLayout& m, double* inputHidden, double* hiddenOutput) {
    using T = typename V::T;
    constexpr int W = V::kLanes;
    const int wholeInputs = m.inputs / W * W;
    for (int first = 0; first < m.lanes; first += m.panel) {
        const int width = m.lanes - first < m.panel ? m.lanes - first : m.panel;
        const int end = first + width < m.hidden ? first + width : m.hidden;
        const double* const w1 = m.w1 + std::ptrdiff_t{m.inputs} * first;
        for (int h0 = first; h0 < end; h0 += W) {
            for (int i0 = 0; i0 < wholeInputs; i0 += W) {
                T square[std::size_t{W}];
#pragma GCC unroll 8
                for (int b = 0; b < W; ++b) square[b] = V::Load(w1 + std::ptrdiff_t{i0 + b} * width + (h0 - first));
                V::Transpose(square);
#pragma GCC unroll 8
                for (int a = 0; a < W; ++a)
                    if (h0 + a < m.hidden) V::Store(inputHidden + std::ptrdiff_t{h0 + a} * kStride + i0, square[a]);
            }
            for (int i = wholeInputs; i < m.inputs; ++i)
                for (int h = h0; h < h0 + W && h < m.hidden; ++h)
                    inputHidden[std::ptrdiff_t{h} * kStride + i] = w1[std::ptrdiff_t{i} * width + (h - first)];
        }
        const double* w2 = m.w2 + std::ptrdiff_t{m.outputRows} * first;
        for (int o = 0; o < m.outputs; ++o, w2 += width)
            for (int h = first; h < end; ++h) hiddenOutput[std::ptrdiff_t{o} * kStride + h] = w2[h - first];
    }
}

template <class V>
constexpr Table MakeTable(Path path, const char* name, bool (*supported)()) {
    return Table{path,          name,          V::kLanes,           supported,         UpdateColumns<V>,
                 AddColumns<V>, SumColumns<V>, UpdateSumColumns<V>, RowDotProducts<V>, AddScaledRow<V>,
                 RowSums<V>,    V::kLanes,           Logistic<V>,       OutputErrors<V>,
                 ScaledSteps<V>,    TrainRow<V>,       TrainLineRows<V>,  PackWeights<V>,    UnpackWeights<V>};
}

}  // namespace
}  // namespace kalimora::kernels
