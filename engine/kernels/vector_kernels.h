#pragma once

// The vector kernels behind the calculation routines and the training run,
// written once over the lane width (engine/kernel_body.h) and built for each
// path in a file of its own: portable C++ (one lane, any processor), SSE2 (2),
// AVX2 (4) and AVX-512F (8). A module uses the best path the processor can run
// unless told otherwise (UseKernelPath).
//
// Every kernel works on row-major matrices with a row stride of kCapacity,
// in place, so nothing is remembered between calls. Each result element is
// accumulated in its own lane, from 0.0 and in index order, with separate
// multiplies and adds (never fused; the build has -ffp-contract=off): every
// lane does exactly the operations of the scalar loop, so results match it
// bit for bit. Vectorising across independent outputs is what makes that
// possible.
//
// Results come in whole registers, so the last register of a range may take
// lanes from the unused part of a matrix or vector, never past its capacity of
// 200, a whole number of registers of every path. Those lanes mean nothing to
// the caller, and vectors written by a kernel must hold kCapacity elements.

#include <cstddef>
#include <span>

#include "engine/capacity.h"

namespace kalimora::kernels {

// Row stride of the module's matrices.
inline constexpr int kStride = static_cast<int>(kCapacity);

// The widest register holds this many doubles; ranges handed to the column
// kernels start and end on a multiple of it (200 is one).
inline constexpr int kMaxLanes = 8;

enum class Path { Portable, Sse2, Avx2, Avx512 };

// The rows of a matrix a kernel sweeps: rows rows, stride doubles apart (a
// multiple of 8). Small enough to travel in two registers.
struct Block {
    double* data;
    int stride;
    int rows;
};
struct ConstBlock {
    const double* data;
    int stride;
    int rows;
    ConstBlock(const double* d, int s, int r) : data(d), stride(s), rows(r) {}
    ConstBlock(Block b) : data(b.data), stride(b.stride), rows(b.rows) {}  // NOLINT: a view may always be read
};

// Columns [first, end) of a block, multiples of the lane count: each column
// is one lane.
struct ColumnRange {
    int first, end;
};

// Where the output step of a pass writes, n doubles each.
struct OutputSteps {
    double* outputs;  // y, the logistic of the sum
    double* deltas;   // (t - y) y (1 - y)
    double* scaled;   // eta (t - y) y (1 - y)
};

// The matrices of a one-thread pass (LonePass) and its vectors. W1 has
// inputs rows of the hidden neurons and W2 outputRows rows (a whole number
// of registers of every path) of them, both in panels of panel neurons:
// panel k holds columns [panel k, panel (k + 1)) of every row, its rows as
// many doubles apart as it is wide, one panel after another; the last is what
// is left of lanes, the hidden layer in whole lines. Lanes past the layer
// sizes hold zeros.
struct PassLayout {
    double* w1;
    double* w2;
    int inputs, hidden, lanes, outputs, outputRows, panel;
};
// Whether the network of a pass fits one line of lanes: its hidden layer
// and the rows of W2 each no wider than a line, for TrainLineRows.
inline bool FitsOneLine(const PassLayout& m) { return m.lanes == kMaxLanes && m.outputRows == kMaxLanes; }

struct PassVectors {
    double* hiddenSum;
    double* hiddenLayer;
    double* hiddenSlope;
    double* hiddenScale;  // eta * e * f'(u), the pending step of each W1 column
    double* error;
    double* outputSum;
    double* outputLayer;
    double* outputDelta;  // (t - y) * f'(s)
    double* outputScale;  // eta * (t - y) * f'(s)
};

struct Table {
    Path path;
    const char* name;
    int lanes;
    bool (*supported)();

    // Columns c of the rows of block m, the rows taken in order:
    //   m[r][c] = m[r][c] + a[r] * b[c]            (Update, Add)
    //   out[c]  = sum over r of m[r][c] * d[r]     (Sum, with m as updated)
    // UpdateColumns returns false when any value it wrote is not finite
    // (padding lanes included); it writes every element regardless. The
    // others do not look: a value that is not finite in a column makes that
    // column's sum not finite (even times 0), which the caller checks.
    bool (*UpdateColumns)(Block m, ColumnRange c, const double* a, const double* b);
    void (*AddColumns)(Block m, ColumnRange c, const double* a, const double* b);
    void (*SumColumns)(ConstBlock m, ColumnRange c, const double* d, double* out);
    void (*UpdateSumColumns)(Block m, ColumnRange c, const double* a, const double* b, const double* d, double* out);

    // out[r] = sum over c = 0, 1, ..., cols - 1 of w[r][c] * x[c], for r < rows.
    void (*RowDotProducts)(const double* w, const double* x, int rows, int cols, double* out);
    // w[k] = w[k] + scale * v[k] for k = 0, 1, ..., n - 1, stopping before the
    // first element whose new value would not be finite: that element and all
    // after it keep their values. Returns the number of elements written.
    int (*AddScaledRow)(double* w, double scale, const double* v, int n);

    // Row sums carried on over columns [0, cols) of the rows of block m:
    //   out[r] = out[r] + m[r][0] * x[0] + m[r][1] * x[1] + ...
    // added in that order, so a matrix kept in panels of columns, out set to
    // 0.0 before the first panel, gets the scalar loop's sums one panel after
    // another. Each row is one lane: rows come in whole registers of
    // rowLanes, so m must hold the rows up to the next multiple of rowLanes
    // and out as many results, which mean nothing past rows. cols is a
    // multiple of rowLanes (of 8 on every path), and no column past it is
    // read. Like the sums above, it does not look: a value that is not finite
    // in a row makes that row's sum not finite.
    void (*RowSums)(ConstBlock m, int cols, const double* x, double* out);
    int rowLanes;

    // The steps of engine/neuron.h over a layer of n neurons, with the same
    // operations in the same order, so with the same bits; only elements
    // [0, n) are written. Each returns false when a value it checks is not
    // finite (then the values it wrote mean nothing):
    //   Logistic:     activation 1 / (1 + exp(-sum)) and slope y (1 - y);
    //                 checks each sum and exp(-sum)
    //   OutputErrors: the output's activation y from its sum, (t - y) y (1 - y)
    //                 and eta (t - y) y (1 - y) with teach values t; checks
    //                 as Logistic
    //   ScaledSteps:  steps[i] = eta * errors[i] * slopes[i]; checks the errors
    bool (*Logistic)(const double* sums, int n, double* activations, double* slopes);
    bool (*OutputErrors)(const double* sums, const double* teach, double eta, int n, OutputSteps out);
    bool (*ScaledSteps)(const double* errors, const double* slopes, double eta, int n, double* steps);

    // One data row of a one-thread pass, inputs x and teach values t: each
    // panel of W1 takes the pending step of the row before (inputs previous,
    // steps hiddenScale; none when previous is null) and gives its hidden
    // sums; the logistic; the output sums across the rows of W2 (RowSums,
    // panel by panel); the output steps; each panel of W2 takes its update
    // and gives its hidden neurons' errors; the errors' steps, pending for
    // the next row. False as soon as a phase meets a value that is not finite
    // (what it left then means nothing).
    bool (*TrainRow)(const PassLayout& m, const PassVectors& v, double eta, const double* x, const double* previous,
                     const double* t);
    // rows data rows of a network that fits one line (FitsOneLine), as many
    // calls of TrainRow would take them: row r's inputs at x + r * inputs,
    // its teach values at t + r * outputs, the first row's pending step that
    // of previous as above and each later row's that of the row before; row
    // r's outputs (y) go to outputs + r * outputs. The vectors are then the
    // last row's. False as soon as a row would have made TrainRow false.
    bool (*TrainLineRows)(const PassLayout& m, const PassVectors& v, double eta, const double* x,
                          const double* previous, const double* t, int rows, double* outputs);
    // The module's matrices, kStride apart (W1 [hidden][input], W2
    // [output][hidden]), into the layout with zeros past the layer sizes,
    // and back: only the entries inside the sizes are written.
    void (*PackWeights)(const PassLayout& m, const double* inputHidden, const double* hiddenOutput);
    void (*UnpackWeights)(const PassLayout& m, double* inputHidden, double* hiddenOutput);
};

// Layer sizes the kernels take: 1 to 200 neurons. The routines leave any
// other size to the scalar loops.
inline bool Fits(int count) { return count >= 1 && count <= static_cast<int>(kCapacity); }

// Every path built into this program, narrowest first; on a processor other
// than x86-64 only the portable one.
std::span<const Table* const> AllPaths();
const Table* Find(Path path);  // null when not built in
bool Supported(Path path);
const Table& Best();  // the widest path this processor runs
const char* Name(Path path);

namespace detail {
extern const Table kPortable;
#if defined(__x86_64__)
extern const Table kSse2;
extern const Table kAvx2;
extern const Table kAvx512;
#endif
}  // namespace detail

}  // namespace kalimora::kernels
