// Run-time choice of the kernels, and the baseline (SSE2) kernels that every
// x86-64 processor can run.
#include "engine/vector_kernels.h"

#include <emmintrin.h>

#include <atomic>
#include <limits>

namespace kalimora::kernels {

namespace {

// Two rows share one register: lane 0 holds the sum of row r, lane 1 that of
// row r + 1. Several such pairs are in flight at once so that the additions,
// each of which must wait for the one before it in its own lane, overlap.
// xx holds every input twice, so that a broadcast costs one aligned load.
template <int Pairs>
inline void DotRowPairs(const double* w, const double* xx, int cols, double* out) {
    __m128d acc[std::size_t{Pairs}];
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) acc[p] = _mm_setzero_pd();
    int c = 0;
    for (; c + 1 < cols; c += 2) {
        const __m128d x0 = _mm_load_pd(xx + 2 * c);
        const __m128d x1 = _mm_load_pd(xx + 2 * c + 2);
#pragma GCC unroll 8
        for (int p = 0; p < Pairs; ++p) {
            const double* row = w + 2 * p * kStride + c;
            const __m128d a = _mm_loadu_pd(row);
            const __m128d b = _mm_loadu_pd(row + kStride);
            acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_unpacklo_pd(a, b), x0));
            acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_unpackhi_pd(a, b), x1));
        }
    }
    if (c < cols) {
        const __m128d x0 = _mm_load_pd(xx + 2 * c);
#pragma GCC unroll 8
        for (int p = 0; p < Pairs; ++p) {
            const double* row = w + 2 * p * kStride + c;
            const __m128d column = _mm_unpacklo_pd(_mm_load_sd(row), _mm_load_sd(row + kStride));
            acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(column, x0));
        }
    }
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) _mm_storeu_pd(out + 2 * p, acc[p]);
}

void RowDotProductsSse2(const double* w, const double* x, int rows, int cols, double* out) {
    alignas(16) double xx[2 * kCapacity];
    for (int c = 0; c < cols; ++c) _mm_store_pd(xx + 2 * c, _mm_set1_pd(x[c]));
    const int lanes = (rows + 1) & ~1;
    int r = 0;
    for (; r + 8 <= lanes; r += 8) DotRowPairs<4>(w + r * kStride, xx, cols, out + r);
    for (; r < lanes; r += 2) DotRowPairs<1>(w + r * kStride, xx, cols, out + r);
}

template <int Blocks>
inline void SumColumnBlocks(const double* w, const double* d, int rows, double* out) {
    __m128d acc[std::size_t{Blocks}];
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) acc[b] = _mm_setzero_pd();
    for (int r = 0; r < rows; ++r) {
        const __m128d dr = _mm_set1_pd(d[r]);
        const double* row = w + r * kStride;
#pragma GCC unroll 8
        for (int b = 0; b < Blocks; ++b) acc[b] = _mm_add_pd(acc[b], _mm_mul_pd(dr, _mm_loadu_pd(row + 2 * b)));
    }
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) _mm_storeu_pd(out + 2 * b, acc[b]);
}

void WeightedColumnSumsSse2(const double* w, const double* d, int rows, int cols, double* out) {
    const int lanes = (cols + 1) & ~1;
    int c = 0;
    for (; c + 16 <= lanes; c += 16) SumColumnBlocks<8>(w + c, d, rows, out + c);
    for (; c < lanes; c += 2) SumColumnBlocks<1>(w + c, d, rows, out + c);
}

inline __m128d FiniteMask(__m128d v) {
    const __m128d magnitude = _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)));
    return _mm_cmplt_pd(magnitude, _mm_set1_pd(std::numeric_limits<double>::infinity()));  // false for NaN
}

int AddScaledRowSse2(double* w, double scale, const double* v, int n) {
    const __m128d s = _mm_set1_pd(scale);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128d n0 = _mm_add_pd(_mm_loadu_pd(w + k), _mm_mul_pd(s, _mm_loadu_pd(v + k)));
        const __m128d n1 = _mm_add_pd(_mm_loadu_pd(w + k + 2), _mm_mul_pd(s, _mm_loadu_pd(v + k + 2)));
        if (_mm_movemask_pd(_mm_and_pd(FiniteMask(n0), FiniteMask(n1))) != 3) break;
        _mm_storeu_pd(w + k, n0);
        _mm_storeu_pd(w + k + 2, n1);
    }
    // The tail, or the block holding the first non-finite value.
    return detail::AddScaledElements(w, scale, v, k, n);
}

// Rows runs of the column sums in the registers at once, so that each
// register of e is loaded and stored once for all of them.
template <int Rows>
inline void AccumulateRowBlock(double* e, const double* w, const double* d, int lanes) {
    __m128d dr[std::size_t{Rows}];
#pragma GCC unroll 8
    for (int r = 0; r < Rows; ++r) dr[r] = _mm_set1_pd(d[r]);
    for (int c = 0; c < lanes; c += 2) {
        __m128d acc = _mm_loadu_pd(e + c);
#pragma GCC unroll 8
        for (int r = 0; r < Rows; ++r) acc = _mm_add_pd(acc, _mm_mul_pd(dr[r], _mm_loadu_pd(w + r * kStride + c)));
        _mm_storeu_pd(e + c, acc);
    }
}

void AccumulateScaledRowsSse2(double* e, const double* w, const double* d, int rows, int cols) {
    const int lanes = (cols + 1) & ~1;
    int r = 0;
    for (; r + 4 <= rows; r += 4) AccumulateRowBlock<4>(e, w + r * kStride, d + r, lanes);
    for (; r < rows; ++r) AccumulateRowBlock<1>(e, w + r * kStride, d + r, lanes);
}

constexpr Table kBaseline{RowDotProductsSse2, WeightedColumnSumsSse2, AddScaledRowSse2, AccumulateScaledRowsSse2};

bool CpuHasAvx2() {
    // Also false when the operating system does not save the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const Table& Best() { return CpuHasAvx2() ? detail::Avx2Table() : detail::BaselineTable(); }

std::atomic<const Table*> active{nullptr};

}  // namespace

const Table& detail::BaselineTable() { return kBaseline; }

const Table& Active() {
    const Table* table = active.load(std::memory_order_acquire);
    if (table == nullptr) {
        table = &Best();
        active.store(table, std::memory_order_release);
    }
    return *table;
}

Path ActivePath() { return &Active() == &detail::BaselineTable() ? Path::Baseline : Path::Avx2; }

bool Supported(Path path) { return path == Path::Baseline || CpuHasAvx2(); }

bool Use(Path path) {
    if (!Supported(path)) return false;
    active.store(path == Path::Avx2 ? &detail::Avx2Table() : &detail::BaselineTable(), std::memory_order_release);
    return true;
}

void UseBest() { active.store(&Best(), std::memory_order_release); }

const char* Name(Path path) { return path == Path::Avx2 ? "avx2" : "baseline"; }

}  // namespace kalimora::kernels
