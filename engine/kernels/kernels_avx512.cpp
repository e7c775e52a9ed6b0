// The AVX-512F path: eight doubles per register, AVX-512 Foundation
// instructions only. Built like the AVX2 path, after a target pragma; FMA
// stays off.
#if defined(__x86_64__)
#include <immintrin.h>

#include <limits>

#include "engine/kernels/vector_kernels.h"

namespace kalimora::kernels {
namespace {
bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}
}  // namespace
}  // namespace kalimora::kernels

#pragma GCC push_options
#pragma GCC target("avx512f")

#include "engine/kernels/transpose_256.h"

namespace kalimora::kernels {
namespace {

struct Avx512 {
    using T = __m512d;
    static constexpr int kLanes = 8;
    static T Zero() { return _mm512_setzero_pd(); }
    static T Set1(double x) { return _mm512_set1_pd(x); }
    static T Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, T v) { _mm512_storeu_pd(p, v); }
    static T Strided(const double* p, std::ptrdiff_t s) {
        return _mm512_set_pd(p[7 * s], p[6 * s], p[5 * s], p[4 * s], p[3 * s], p[2 * s], p[s], p[0]);
    }
    static T Add(T a, T b) { return _mm512_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm512_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm512_mul_pd(a, b); }
    static bool AllFinite(T v) {
        const T limit = _mm512_set1_pd(std::numeric_limits<double>::infinity());
        return _mm512_cmp_pd_mask(_mm512_abs_pd(v), limit, _CMP_LT_OQ) == 0xFF;  // false for NaN
    }
};

// The row sums in squares of four: turning a square of eight round takes
// three rounds of shuffles to the four's two, and measured slower.
struct Avx512Rows {
    using T = __m256d;
    static constexpr int kLanes = 4;
    static T Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, T v) { _mm256_storeu_pd(p, v); }
    static T Add(T a, T b) { return _mm256_add_pd(a, b); }
    static T Mul(T a, T b) { return _mm256_mul_pd(a, b); }
    static void Transpose(T (&p)[4]) { Transpose4x4(p); }
};

}  // namespace
}  // namespace kalimora::kernels

#include "engine/kernels/kernel_body.h"

namespace kalimora::kernels {
const Table detail::kAvx512 = MakeTable<Avx512, Avx512Rows>(Path::Avx512, "avx512", HasAvx512);
}  // namespace kalimora::kernels

#pragma GCC pop_options
#endif
