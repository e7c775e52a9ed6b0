// A probe for the layout of the single-thread training pass: the weights
// kept in panels, so that every kernel sweep reads and writes one contiguous
// stretch of memory, and W2 kept once or twice (see Outputs), against the
// natural port (bench/natural_port.h) and the engine's own pass on one thread
// (AutoStudyStart over one pass), in the same run, over 256 rows. Before
// anything is timed, every layout must leave the natural port's weights to
// the last bit after two passes on every path, and so must the engine.
//
// A matrix in panels of width P keeps its columns P at a time: panel k holds
// columns [kP, kP + P) of every row, rows P doubles apart, one panel after
// the other; the last panel is as wide as what is left (a whole number of
// lines). Each kernel call takes one panel with stride P and range [0, P).
//
//   taskset -c 3 build/release/bench/panel_probe
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/auto_study.h"
#include "engine/main_module.h"
#include "engine/training.h"
#include "engine/training_setup.h"
#include "engine/vector_kernels.h"
#include "engine/weights.h"
#include "natural_port.h"
#include "random_data.h"

namespace kalimora {
namespace {

constexpr int kLine = kernels::kMaxLanes;
int RoundUp(int n) { return (n + kLine - 1) / kLine * kLine; }
std::size_t U(int n) { return static_cast<std::size_t>(n); }

// A matrix of rows x columns (columns a whole number of lines) in panels.
class Panels {
public:
    void Shape(int rows, int columns, int width) {
        rows_ = rows;
        columns_ = columns;
        width_ = width;
    }
    int Count() const { return (columns_ + width_ - 1) / width_; }
    int First(int k) const { return k * width_; }
    int Width(int k) const { return std::min(width_, columns_ - k * width_); }
    std::size_t Size() const { return U(rows_) * U(columns_); }
    void Place(double* base) { base_ = base; }
    double* Panel(int k) const { return base_ + U(rows_) * U(First(k)); }
    double& At(int r, int c) const {
        const int k = c / width_;
        return Panel(k)[U(r) * U(Width(k)) + U(c - First(k))];
    }

private:
    int rows_ = 0, columns_ = 0, width_ = 8;
    double* base_ = nullptr;
};

// Output sums from W2 by output: out[r] = sum over c in order of m[r][c] *
// x[c], for whole registers of rows r (rows up to the next whole register
// must be stored). Lanes are rows: a square of products (a register of
// columns for each of lanes rows) is transposed in registers, then its
// columns are added in order, so each lane does the scalar loop's operations.
// The matrix is in panels of width columns, rowsStored rows each; cols is a
// whole number of registers. Columns past the layer hold zeros: each adds
// +0.0 to a sum that started from +0.0, which can then never be -0.0, so no
// bit changes.
#if defined(__x86_64__)
// GCC 12's AVX-512 headers start some results from a deliberately undefined
// register, which -Wuninitialized reports wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void Transpose8(__m512d (&p)[8]) {
    const __m512i low = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0), high = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    __m512d t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm512_unpacklo_pd(p[2 * i], p[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_pd(p[2 * i], p[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h) {                                                 // rows 0-3, then 4-7
        u[4 * h + 0] = _mm512_permutex2var_pd(t[4 * h], low, t[4 * h + 2]);       // columns 0, 4
        u[4 * h + 1] = _mm512_permutex2var_pd(t[4 * h], high, t[4 * h + 2]);      // 2, 6
        u[4 * h + 2] = _mm512_permutex2var_pd(t[4 * h + 1], low, t[4 * h + 3]);   // 1, 5
        u[4 * h + 3] = _mm512_permutex2var_pd(t[4 * h + 1], high, t[4 * h + 3]);  // 3, 7
    }
    p[0] = _mm512_shuffle_f64x2(u[0], u[4], 0x44);
    p[4] = _mm512_shuffle_f64x2(u[0], u[4], 0xEE);
    p[2] = _mm512_shuffle_f64x2(u[1], u[5], 0x44);
    p[6] = _mm512_shuffle_f64x2(u[1], u[5], 0xEE);
    p[1] = _mm512_shuffle_f64x2(u[2], u[6], 0x44);
    p[5] = _mm512_shuffle_f64x2(u[2], u[6], 0xEE);
    p[3] = _mm512_shuffle_f64x2(u[3], u[7], 0x44);
    p[7] = _mm512_shuffle_f64x2(u[3], u[7], 0xEE);
}

template <int Blocks>
__attribute__((target("avx512f"))) inline void RowSums512Block(const double* base, int rowsStored, int cols, int width,
                                                               int r, const double* x, double* out) {
    __m512d acc[std::size_t{Blocks}];
    for (int b = 0; b < Blocks; ++b) acc[b] = _mm512_setzero_pd();
    for (int first = 0; first < cols; first += width) {
        const int w = std::min(width, cols - first);
        const double* panel = base + static_cast<std::ptrdiff_t>(rowsStored) * first;
        for (int c = 0; c < w; c += 8) {
            const __m512d xv = _mm512_loadu_pd(x + first + c);
            for (int b = 0; b < Blocks; ++b) {
                __m512d p[8];
                for (int i = 0; i < 8; ++i)
                    p[i] =
                        _mm512_mul_pd(_mm512_loadu_pd(panel + static_cast<std::ptrdiff_t>(r + 8 * b + i) * w + c), xv);
                Transpose8(p);
                for (int j = 0; j < 8; ++j) acc[b] = _mm512_add_pd(acc[b], p[j]);
            }
        }
    }
    for (int b = 0; b < Blocks; ++b) _mm512_storeu_pd(out + r + 8 * b, acc[b]);
}

__attribute__((target("avx512f"))) void RowSums512(const double* base, int rowsStored, int cols, int width, int rows,
                                                   const double* x, double* out) {
    int r = 0;
    for (; r + 16 <= rows; r += 16) RowSums512Block<2>(base, rowsStored, cols, width, r, x, out);
    for (; r < rows; r += 8) RowSums512Block<1>(base, rowsStored, cols, width, r, x, out);
}
#pragma GCC diagnostic pop

template <int Blocks>
__attribute__((target("avx2"))) inline void RowSums256Block(const double* base, int rowsStored, int cols, int width,
                                                            int r, const double* x, double* out) {
    __m256d acc[std::size_t{Blocks}];
    for (int b = 0; b < Blocks; ++b) acc[b] = _mm256_setzero_pd();
    for (int first = 0; first < cols; first += width) {
        const int w = std::min(width, cols - first);
        const double* panel = base + static_cast<std::ptrdiff_t>(rowsStored) * first;
        for (int c = 0; c < w; c += 4) {
            const __m256d xv = _mm256_loadu_pd(x + first + c);
            for (int b = 0; b < Blocks; ++b) {
                __m256d p[4];
                for (int i = 0; i < 4; ++i)
                    p[i] =
                        _mm256_mul_pd(_mm256_loadu_pd(panel + static_cast<std::ptrdiff_t>(r + 4 * b + i) * w + c), xv);
                const __m256d t0 = _mm256_unpacklo_pd(p[0], p[1]), t1 = _mm256_unpackhi_pd(p[0], p[1]);
                const __m256d t2 = _mm256_unpacklo_pd(p[2], p[3]), t3 = _mm256_unpackhi_pd(p[2], p[3]);
                acc[b] = _mm256_add_pd(acc[b], _mm256_permute2f128_pd(t0, t2, 0x20));
                acc[b] = _mm256_add_pd(acc[b], _mm256_permute2f128_pd(t1, t3, 0x20));
                acc[b] = _mm256_add_pd(acc[b], _mm256_permute2f128_pd(t0, t2, 0x31));
                acc[b] = _mm256_add_pd(acc[b], _mm256_permute2f128_pd(t1, t3, 0x31));
            }
        }
    }
    for (int b = 0; b < Blocks; ++b) _mm256_storeu_pd(out + r + 4 * b, acc[b]);
}

__attribute__((target("avx2"))) void RowSums256(const double* base, int rowsStored, int cols, int width, int rows,
                                                const double* x, double* out) {
    int r = 0;
    for (; r + 16 <= rows; r += 16) RowSums256Block<4>(base, rowsStored, cols, width, r, x, out);
    for (; r < rows; r += 4) RowSums256Block<1>(base, rowsStored, cols, width, r, x, out);
}
#endif

// W1 is kept [input][hidden], in panels of inputHidden hidden neurons. W2 is
// kept [output][hidden], in panels of hiddenOutput hidden neurons, for its
// update and the back-propagated errors; how the output sums are taken:
//  - Chunked: from a second store of W2, [hidden][output] in panels of
//    byHidden outputs; each panel's sums, its outputs' steps, then its update
//    while it is still in the first-level cache (the engine's order);
//  - Lazy: the same store, its update put off to the next pattern's sweep of
//    it (UpdateSumColumns with the last pattern's hidden layer and steps), so
//    that it is swept once per pattern;
//  - RowDot: no second store; the table's row dot products over W2 by output
//    (rows kStride apart, so not in panels);
//  - Transposed: no second store; RowSums above over W2 by output, squares of
//    the path's width (8 on the AVX-512 path), or of 4 with narrowSquares.
enum class Outputs { Chunked, Lazy, RowDot, Transposed };
struct Layout {
    int inputHidden = 32, byHidden = 16, hiddenOutput = 32;
    Outputs outputs = Outputs::Chunked;
    bool narrowSquares = false;
    std::string Label() const {
        const char* kind = outputs == Outputs::Chunked  ? "chunked"
                           : outputs == Outputs::Lazy   ? "lazy"
                           : outputs == Outputs::RowDot ? "rowdot"
                                                        : "transposed";
        if (outputs == Outputs::Transposed)
            return std::string(kind) + (narrowSquares ? "4" : "") + "-p" + std::to_string(inputHidden) + "-" +
                   std::to_string(hiddenOutput);
        if (outputs == Outputs::RowDot) return std::string(kind) + "-p" + std::to_string(inputHidden) + "-200";
        return std::string(kind) + "-p" + std::to_string(inputHidden) + "-" + std::to_string(byHidden) + "-" +
               std::to_string(hiddenOutput);
    }
};

inline bool TakeSigmoid(double sum, double& activation) {
    if (!std::isfinite(sum)) return false;
    const double e = std::exp(-sum);
    if (!std::isfinite(e)) return false;
    activation = 1.0 / (1.0 + e);
    return true;
}

// The single-thread fused pass over panels: per pattern, (1) every panel of
// W1 takes the last pattern's pending step and gives this pattern's hidden
// sums; (2) the output sums as the layout takes them, and the output steps;
// (3) every panel of W2 by output takes its step and gives its hidden
// neurons' errors, hence the pending step of their W1 columns. The checks
// are the engine's: sums and errors finite.
class PanelPass {
public:
    explicit PanelPass(Layout layout) : layout_(layout) {}

    bool Run(MainModule& m) {
        const kernels::Table& k = m.Engine.Kernels();
        const int inputs = m.MatrixInputUpper + 1, hidden = m.MatrixHiddenUpper + 1, outputs = m.MatrixOutputUpper + 1;
        const int hiddenLanes = RoundUp(hidden), outputLanes = RoundUp(outputs);
        const int rows = static_cast<int>(m.MatrixStudyData.RowCount());
        const double eta = m.WeightCoefficient;
        w1_.Shape(inputs, hiddenLanes, layout_.inputHidden);
        w2h_.Shape(hidden, outputLanes, layout_.byHidden);
        const bool rowDot = layout_.outputs == Outputs::RowDot, lazy = layout_.outputs == Outputs::Lazy;
        // The row dot products take rows kStride apart, and whole registers
        // of them.
        const bool transposed = layout_.outputs == Outputs::Transposed;
        if (rowDot)
            w2o_.Shape(outputLanes, static_cast<int>(kCapacity), static_cast<int>(kCapacity));
        else if (transposed)
            w2o_.Shape(outputLanes, hiddenLanes, layout_.hiddenOutput);
        else
            w2o_.Shape(outputs, hiddenLanes, layout_.hiddenOutput);
        if (rowDot || transposed) w2h_.Shape(0, 0, 8);
        constexpr std::size_t kGap = 2 * kLine;
        storage_.assign(w1_.Size() + w2h_.Size() + w2o_.Size() + 4 * kGap, 0.0);
        w1_.Place(storage_.data() + kGap);
        w2h_.Place(storage_.data() + kGap + w1_.Size() + kGap);
        w2o_.Place(storage_.data() + kGap + w1_.Size() + kGap + w2h_.Size() + kGap);
        for (int i = 0; i < inputs; ++i)
            for (int h = 0; h < hidden; ++h) w1_.At(i, h) = m.MatrixInputHiddenWeight[U(h)][U(i)];
        if (!rowDot && !transposed)
            for (int h = 0; h < hidden; ++h)
                for (int o = 0; o < outputs; ++o) w2h_.At(h, o) = m.MatrixHiddenOutputWeight[U(o)][U(h)];
        for (int o = 0; o < outputs; ++o)
            for (int h = 0; h < hidden; ++h) w2o_.At(o, h) = m.MatrixHiddenOutputWeight[U(o)][U(h)];
        for (LayerVector* v :
             {&hiddenSum_, &hiddenLayers_[0], &hiddenLayers_[1], &hiddenSlope_, &hiddenScale_, &error_})
            std::fill_n(v->begin(), hiddenLanes, 0.0);
        for (LayerVector* v : {&outputSum_, &outputLayer_, &outputDelta_, &outputScales_[0], &outputScales_[1]})
            std::fill_n(v->begin(), outputLanes, 0.0);

        const double* study = m.MatrixStudyData.Values.data();
        const double* teach = m.MatrixTeachData.Values.data();
        const double* previous = nullptr;
        bool failed = false;
        for (int p = 0; p < rows; ++p) {
            const double* x = study + static_cast<std::ptrdiff_t>(p) * inputs;
            const double* t = teach + static_cast<std::ptrdiff_t>(p) * outputs;
            for (int c = 0; c < w1_.Count(); ++c) {
                const int first = w1_.First(c), width = w1_.Width(c);
                if (previous == nullptr)
                    k.SumColumns(w1_.Panel(c), width, inputs, 0, width, x, hiddenSum_.data() + first);
                else
                    k.UpdateSumColumns(w1_.Panel(c), width, inputs, 0, width, previous, hiddenScale_.data() + first, x,
                                       hiddenSum_.data() + first);
            }
            // This pattern's hidden layer and output steps, and the last one's.
            double* const z = hiddenLayers_[U(p % 2)].data();
            double* const outputScale = outputScales_[U(p % 2)].data();
            const double* const zPrevious = hiddenLayers_[U(1 - p % 2)].data();
            const double* const scalePrevious = outputScales_[U(1 - p % 2)].data();
            for (int h = 0; h < hidden; ++h) {
                if (!TakeSigmoid(hiddenSum_[U(h)], z[h])) failed = true;
                hiddenSlope_[U(h)] = z[h] * (1.0 - z[h]);
            }
            if (p + 1 < rows) {
                for (int i = 0; i < inputs; i += kLine) __builtin_prefetch(x + inputs + i);
                for (int o = 0; o < outputs; o += kLine) __builtin_prefetch(t + outputs + o);
            }
            const auto outputStep = [&](int begin, int end) {
                for (int o = begin; o < end; ++o) {
                    if (!TakeSigmoid(outputSum_[U(o)], outputLayer_[U(o)])) failed = true;
                    const double y = outputLayer_[U(o)];
                    const double slope = y * (1.0 - y), miss = t[o] - y;
                    outputDelta_[U(o)] = miss * slope;
                    outputScale[o] = eta * miss * slope;
                }
            };
            if (rowDot) {
                k.RowDotProducts(w2o_.Panel(0), z, outputs, hidden, outputSum_.data());
                outputStep(0, outputs);
            } else if (transposed) {
                if (k.path == kernels::Path::Avx512 && !layout_.narrowSquares)
                    RowSums512(w2o_.Panel(0), outputLanes, hiddenLanes, layout_.hiddenOutput, outputs, z,
                               outputSum_.data());
                else
                    RowSums256(w2o_.Panel(0), outputLanes, hiddenLanes, layout_.hiddenOutput, outputs, z,
                               outputSum_.data());
                outputStep(0, outputs);
            } else {
                for (int c = 0; c < w2h_.Count(); ++c) {
                    const int first = w2h_.First(c), width = w2h_.Width(c);
                    double* const panel = w2h_.Panel(c);
                    if (lazy && p > 0)
                        k.UpdateSumColumns(panel, width, hidden, 0, width, zPrevious, scalePrevious + first, z,
                                           outputSum_.data() + first);
                    else
                        k.SumColumns(panel, width, hidden, 0, width, z, outputSum_.data() + first);
                    outputStep(first, std::min(first + width, outputs));
                    if (!lazy) k.AddColumns(panel, width, hidden, 0, width, z, outputScale + first);
                }
            }
            for (int c = 0; c < w2o_.Count(); ++c) {
                const int first = w2o_.First(c), width = std::min(w2o_.Width(c), hiddenLanes - first);
                k.UpdateSumColumns(w2o_.Panel(c), w2o_.Width(c), outputs, 0, width, outputScale, z + first,
                                   outputDelta_.data(), error_.data() + first);
                for (int h = first; h < std::min(first + width, hidden); ++h) {
                    if (!std::isfinite(error_[U(h)])) failed = true;
                    hiddenScale_[U(h)] = eta * error_[U(h)] * hiddenSlope_[U(h)];
                }
            }
            if (failed) return false;
            previous = x;
        }
        for (int c = 0; c < w1_.Count(); ++c) {
            const int first = w1_.First(c), width = w1_.Width(c);
            failed |= !k.UpdateColumns(w1_.Panel(c), width, inputs, 0, width, previous, hiddenScale_.data() + first);
        }
        if (failed) return false;
        for (int h = 0; h < hidden; ++h)
            for (int i = 0; i < inputs; ++i) m.MatrixInputHiddenWeight[U(h)][U(i)] = w1_.At(i, h);
        for (int o = 0; o < outputs; ++o)
            for (int h = 0; h < hidden; ++h) m.MatrixHiddenOutputWeight[U(o)][U(h)] = w2o_.At(o, h);
        return true;
    }

private:
    Layout layout_;
    std::vector<double, CacheLineAllocator<double>> storage_;
    Panels w1_, w2h_, w2o_;
    alignas(64) LayerVector hiddenSum_{}, hiddenSlope_{}, hiddenScale_{}, error_{};
    alignas(64) LayerVector outputSum_{}, outputLayer_{}, outputDelta_{};
    alignas(64) std::array<LayerVector, 2> hiddenLayers_{}, outputScales_{};
};

struct Size {
    int inputs, hidden, outputs;
    std::string Label() const {
        return std::to_string(inputs) + "-" + std::to_string(hidden) + "-" + std::to_string(outputs);
    }
};

// As bench/engine_bench.cpp makes them: random weights, random 0/1 rows.
std::unique_ptr<MainModule> MakeRun(Size size, int rows) {
    auto m = std::make_unique<MainModule>();
    m->Random.Seed(2024);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    InstallDataSet(*m, DataSet::Study, RandomBinaryData(rows, size.inputs, m->Random));
    InstallDataSet(*m, DataSet::Teach, RandomBinaryData(rows, size.outputs, m->Random));
    m->MatrixHiddenUpper = static_cast<Index16>(size.hidden - 1);
    m->AutoStudyLoopUpper = 0;
    return m;
}

constexpr int kRows = 256;
const Size kSizes[] = {{200, 200, 200}, {100, 100, 100}, {4, 8, 4}};
const Layout kLayouts[] = {
    {32, 16, 32, Outputs::Chunked},
    {16, 16, 16, Outputs::Chunked},
    {32, 32, 32, Outputs::Lazy},
    {32, 16, 200, Outputs::RowDot},
    {32, 16, 200, Outputs::Transposed},
    {32, 16, 200, Outputs::Transposed, true},
    {32, 16, 32, Outputs::Transposed, true},
    {200, 16, 200, Outputs::Transposed, true},
};

// Squares of 4 are the AVX2 path's own.
bool Applies(Layout layout, kernels::Path path) { return !layout.narrowSquares || path == kernels::Path::Avx512; }

std::vector<kernels::Path> Paths() {
    std::vector<kernels::Path> paths;
    for (kernels::Path path : {kernels::Path::Avx2, kernels::Path::Avx512})
        if (kernels::Supported(path)) paths.push_back(path);
    return paths;
}

void NaturalPass(benchmark::State& state, Size size) {
    auto m = MakeRun(size, kRows);
    for (auto _ : state) {
        for (std::size_t r = 0; r < U(kRows); ++r) bench::NaturalTrainPattern(*m, r);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The engine's pass as the run takes it, on one thread.
void EnginePass(benchmark::State& state, Size size, kernels::Path path) {
    auto m = MakeRun(size, kRows);
    UseKernelPath(*m, path);
    SetTrainingThreads(*m, 1);
    for (auto _ : state) {
        AutoStudyStart(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void ProbePass(benchmark::State& state, Size size, kernels::Path path, Layout layout) {
    auto m = MakeRun(size, kRows);
    UseKernelPath(*m, path);
    PanelPass pass(layout);
    for (auto _ : state) {
        if (!pass.Run(*m)) state.SkipWithError("a value was not finite");
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

std::vector<std::string>& AllRegistered() {
    static std::vector<std::string> names;
    return names;
}

void Add(const std::string& name, std::function<void(benchmark::State&)> run) {
    AllRegistered().push_back(name);
    benchmark::RegisterBenchmark(AllRegistered().back().c_str(), std::move(run))->Unit(benchmark::kMicrosecond);
}

void RegisterAll() {
    for (const Size size : kSizes) {
        const std::string group = size.Label();
        Add(group + "/natural", [=](benchmark::State& s) { NaturalPass(s, size); });
        for (kernels::Path path : Paths()) {
            Add(group + "/engine-" + kernels::Name(path), [=](benchmark::State& s) { EnginePass(s, size, path); });
            for (const Layout layout : kLayouts)
                if (Applies(layout, path))
                    Add(group + "/panel-" + layout.Label() + "-" + kernels::Name(path),
                        [=](benchmark::State& s) { ProbePass(s, size, path, layout); });
        }
    }
}

// Two passes of each (the second starts from what the first left), against
// two of the natural port.
bool EveryLayoutGivesTheNaturalBits() {
    bool same = true;
    for (const Size size : kSizes) {
        const auto natural = MakeRun(size, kRows);
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t r = 0; r < U(kRows); ++r)
                if (!bench::NaturalTrainPattern(*natural, r)) return false;
        const auto check = [&](const MainModule& m, const std::string& what) {
            if (m.MatrixInputHiddenWeight == natural->MatrixInputHiddenWeight &&
                m.MatrixHiddenOutputWeight == natural->MatrixHiddenOutputWeight)
                return;
            std::fprintf(stderr, "%s, %s: the weights differ from the natural port's\n", size.Label().c_str(),
                         what.c_str());
            same = false;
        };
        for (kernels::Path path : Paths()) {
            auto engine = MakeRun(size, kRows);
            UseKernelPath(*engine, path);
            SetTrainingThreads(*engine, 1);
            for (int pass = 0; pass < 2; ++pass) TrainPass(*engine);
            check(*engine, std::string("engine ") + kernels::Name(path));
            for (const Layout layout : kLayouts) {
                if (!Applies(layout, path)) continue;
                auto probe = MakeRun(size, kRows);
                UseKernelPath(*probe, path);
                PanelPass run(layout);
                for (int pass = 0; pass < 2; ++pass)
                    if (!run.Run(*probe)) same = false;
                check(*probe, "panel " + layout.Label() + " " + kernels::Name(path));
            }
        }
    }
    return same;
}

// The console output, then per case the fastest repetition, its patterns per
// second and the natural port's time over its own.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [entry, added] = fastest_.try_emplace(run.benchmark_name(), seconds);
            if (!added) entry->second = std::min(entry->second, seconds);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %12s %14s %9s\n", "case (fastest repetition)", "time", "patterns/s", "ratio");
        for (const std::string& name : AllRegistered()) {
            const auto found = fastest_.find(name);
            if (found == fastest_.end()) continue;
            const double seconds = found->second;
            std::printf("%-40s %9.1f us %14.0f", name.c_str(), seconds * 1e6, kRows / seconds);
            const auto peer = fastest_.find(name.substr(0, name.find('/')) + "/natural");
            if (peer != fastest_.end() && peer->first != name) std::printf(" %8.2fx", peer->second / seconds);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> fastest_;
};

}  // namespace
}  // namespace kalimora

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](std::string_view flag) {
        return std::any_of(args.begin(), args.end(),
                           [&](const char* a) { return std::string_view(a).starts_with(flag); });
    };
    std::string repetitions = "--benchmark_repetitions=5", interleaving = "--benchmark_enable_random_interleaving=true",
                minTime = "--benchmark_min_time=0.2";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    if (!given("--benchmark_min_time")) args.push_back(minTime.data());
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!kalimora::EveryLayoutGivesTheNaturalBits()) return 1;
    kalimora::RegisterAll();
    kalimora::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
