// A square of four registers of four doubles turned round: row r of the
// square becomes register r's lanes of column r. The AVX2 path's row sums
// take squares of four; included after that file's target pragma, so that
// it is built for its instructions.
#pragma once

#include <immintrin.h>

namespace kalimora::kernels {
namespace {

inline void Transpose4x4(__m256d (&p)[4]) {
    const __m256d low01 = _mm256_unpacklo_pd(p[0], p[1]), high01 = _mm256_unpackhi_pd(p[0], p[1]);
    const __m256d low23 = _mm256_unpacklo_pd(p[2], p[3]), high23 = _mm256_unpackhi_pd(p[2], p[3]);
    p[0] = _mm256_permute2f128_pd(low01, low23, 0x20);
    p[1] = _mm256_permute2f128_pd(high01, high23, 0x20);
    p[2] = _mm256_permute2f128_pd(low01, low23, 0x31);
    p[3] = _mm256_permute2f128_pd(high01, high23, 0x31);
}

}  // namespace
}  // namespace kalimora::kernels
