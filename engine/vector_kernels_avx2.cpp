// The AVX2 kernels: four lanes per register, otherwise the same arithmetic as
// the baseline ones. Only these functions are compiled for AVX2 (by their
// target attribute, not by a flag on the file), so no inline function shared
// with other files can end up as an AVX2 copy that a baseline machine would
// run. FMA stays off: a fused multiply-add would round once instead of twice.
#include <immintrin.h>

#include <cstdint>
#include <limits>

#include "engine/vector_kernels.h"

#define KALIMORA_AVX2 __attribute__((target("avx2")))

namespace kalimora::kernels {

namespace {

// Two doubles from lo and two from hi: [lo0, lo1, hi0, hi1].
KALIMORA_AVX2 inline __m256d LoadPairs(const double* lo, const double* hi) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

KALIMORA_AVX2 inline __m256d LoadSingles(const double* lo, const double* hi) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_sd(lo)), _mm_load_sd(hi), 1);
}

// Four rows share one register, lane j holding the sum of row r + j. The
// columns of a 4 x 2 tile come out of two loads and two unpacks:
// a = [r0 c, r0 c+1, r2 c, r2 c+1], b = the same for rows 1 and 3, and
// unpacklo(a, b) is column c of the four rows, unpackhi(a, b) column c + 1.
template <int Quads>
KALIMORA_AVX2 inline void DotRowQuads(const double* w, const double* x, int cols, double* out) {
    __m256d acc[std::size_t{Quads}];
#pragma GCC unroll 8
    for (int q = 0; q < Quads; ++q) acc[q] = _mm256_setzero_pd();
    int c = 0;
    for (; c + 3 < cols; c += 4) {
        const __m256d x0 = _mm256_broadcast_sd(x + c);
        const __m256d x1 = _mm256_broadcast_sd(x + c + 1);
        const __m256d x2 = _mm256_broadcast_sd(x + c + 2);
        const __m256d x3 = _mm256_broadcast_sd(x + c + 3);
#pragma GCC unroll 8
        for (int q = 0; q < Quads; ++q) {
            const double* row = w + 4 * q * kStride + c;
            const __m256d a = LoadPairs(row, row + 2 * kStride);
            const __m256d b = LoadPairs(row + kStride, row + 3 * kStride);
            const __m256d a2 = LoadPairs(row + 2, row + 2 * kStride + 2);
            const __m256d b2 = LoadPairs(row + kStride + 2, row + 3 * kStride + 2);
            acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_unpacklo_pd(a, b), x0));
            acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_unpackhi_pd(a, b), x1));
            acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_unpacklo_pd(a2, b2), x2));
            acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_unpackhi_pd(a2, b2), x3));
        }
    }
    if (c + 1 < cols) {
        const __m256d x0 = _mm256_broadcast_sd(x + c);
        const __m256d x1 = _mm256_broadcast_sd(x + c + 1);
#pragma GCC unroll 8
        for (int q = 0; q < Quads; ++q) {
            const double* row = w + 4 * q * kStride + c;
            const __m256d a = LoadPairs(row, row + 2 * kStride);
            const __m256d b = LoadPairs(row + kStride, row + 3 * kStride);
            acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_unpacklo_pd(a, b), x0));
            acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_unpackhi_pd(a, b), x1));
        }
        c += 2;
    }
    if (c < cols) {
        const __m256d x0 = _mm256_broadcast_sd(x + c);
#pragma GCC unroll 8
        for (int q = 0; q < Quads; ++q) {
            const double* row = w + 4 * q * kStride + c;
            const __m256d a = LoadSingles(row, row + 2 * kStride);
            const __m256d b = LoadSingles(row + kStride, row + 3 * kStride);
            acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_unpacklo_pd(a, b), x0));
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < Quads; ++q) _mm256_storeu_pd(out + 4 * q, acc[q]);
}

KALIMORA_AVX2 void RowDotProductsAvx2(const double* w, const double* x, int rows, int cols, double* out) {
    const int lanes = (rows + 3) & ~3;
    int r = 0;
    for (; r + 16 <= lanes; r += 16) DotRowQuads<4>(w + r * kStride, x, cols, out + r);
    for (; r < lanes; r += 4) DotRowQuads<1>(w + r * kStride, x, cols, out + r);
}

template <int Blocks>
KALIMORA_AVX2 inline void SumColumnBlocks(const double* w, const double* d, int rows, double* out) {
    __m256d acc[std::size_t{Blocks}];
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) acc[b] = _mm256_setzero_pd();
    for (int r = 0; r < rows; ++r) {
        const __m256d dr = _mm256_broadcast_sd(d + r);
        const double* row = w + r * kStride;
#pragma GCC unroll 8
        for (int b = 0; b < Blocks; ++b)
            acc[b] = _mm256_add_pd(acc[b], _mm256_mul_pd(dr, _mm256_loadu_pd(row + 4 * b)));
    }
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) _mm256_storeu_pd(out + 4 * b, acc[b]);
}

KALIMORA_AVX2 void WeightedColumnSumsAvx2(const double* w, const double* d, int rows, int cols, double* out) {
    const int lanes = (cols + 3) & ~3;
    int c = 0;
    for (; c + 32 <= lanes; c += 32) SumColumnBlocks<8>(w + c, d, rows, out + c);
    for (; c < lanes; c += 4) SumColumnBlocks<1>(w + c, d, rows, out + c);
}

KALIMORA_AVX2 inline __m256d FiniteMask(__m256d v) {
    const __m256d magnitude = _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff)));
    return _mm256_cmp_pd(magnitude, _mm256_set1_pd(std::numeric_limits<double>::infinity()), _CMP_LT_OQ);
}

KALIMORA_AVX2 int AddScaledRowAvx2(double* w, double scale, const double* v, int n) {
    const __m256d s = _mm256_set1_pd(scale);
    int k = 0;
    // Up to a 32-byte boundary one element at a time: the matrix rows start
    // 16 bytes off one, and stores that straddle cache lines are slow. Not
    // worth it for short rows, where the steps one at a time would dominate.
    for (; n >= 32 && (reinterpret_cast<std::uintptr_t>(w + k) & 31) != 0; ++k) {
        const double value = w[k] + scale * v[k];
        if (!__builtin_isfinite(value)) return k;
        w[k] = value;
    }
    for (; k + 8 <= n; k += 8) {
        const __m256d n0 = _mm256_add_pd(_mm256_loadu_pd(w + k), _mm256_mul_pd(s, _mm256_loadu_pd(v + k)));
        const __m256d n1 = _mm256_add_pd(_mm256_loadu_pd(w + k + 4), _mm256_mul_pd(s, _mm256_loadu_pd(v + k + 4)));
        if (_mm256_movemask_pd(_mm256_and_pd(FiniteMask(n0), FiniteMask(n1))) != 0xF) break;
        _mm256_storeu_pd(w + k, n0);
        _mm256_storeu_pd(w + k + 4, n1);
    }
    if (k + 4 <= n) {
        const __m256d n0 = _mm256_add_pd(_mm256_loadu_pd(w + k), _mm256_mul_pd(s, _mm256_loadu_pd(v + k)));
        if (_mm256_movemask_pd(FiniteMask(n0)) == 0xF) {
            _mm256_storeu_pd(w + k, n0);
            k += 4;
        }
    }
    // The tail, or the block holding the first non-finite value.
    return detail::AddScaledElements(w, scale, v, k, n);
}

template <int Rows>
KALIMORA_AVX2 inline void AccumulateRowBlock(double* e, const double* w, const double* d, int lanes) {
    __m256d dr[std::size_t{Rows}];
#pragma GCC unroll 8
    for (int r = 0; r < Rows; ++r) dr[r] = _mm256_broadcast_sd(d + r);
    for (int c = 0; c < lanes; c += 4) {
        __m256d acc = _mm256_loadu_pd(e + c);
#pragma GCC unroll 8
        for (int r = 0; r < Rows; ++r)
            acc = _mm256_add_pd(acc, _mm256_mul_pd(dr[r], _mm256_loadu_pd(w + r * kStride + c)));
        _mm256_storeu_pd(e + c, acc);
    }
}

KALIMORA_AVX2 void AccumulateScaledRowsAvx2(double* e, const double* w, const double* d, int rows, int cols) {
    const int lanes = (cols + 3) & ~3;
    int r = 0;
    for (; r + 8 <= rows; r += 8) AccumulateRowBlock<8>(e, w + r * kStride, d + r, lanes);
    for (; r + 4 <= rows; r += 4) AccumulateRowBlock<4>(e, w + r * kStride, d + r, lanes);
    for (; r < rows; ++r) AccumulateRowBlock<1>(e, w + r * kStride, d + r, lanes);
}

constexpr Table kAvx2{RowDotProductsAvx2, WeightedColumnSumsAvx2, AddScaledRowAvx2, AccumulateScaledRowsAvx2};

}  // namespace

const Table& detail::Avx2Table() { return kAvx2; }

}  // namespace kalimora::kernels
