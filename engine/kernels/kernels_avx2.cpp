// The AVX2 path: four doubles per register. Only what follows the pragma is
// built for AVX2 (not the whole file by a flag), so no inline function shared
// with other files can end up as an AVX2 copy that an older processor would
// run. FMA stays off: a fused multiply-add rounds once instead of twice.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <limits>

#include "engine/kernels/vector_kernels.h"

namespace kalimora::kernels {
namespace {
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");  // false too when the system does not save the registers
}
}  // namespace
}  // namespace kalimora::kernels

#pragma GCC push_options
#pragma GCC target("avx2")

#include "engine/kernels/transpose_256.h"

namespace kalimora::kernels {
namespace {

struct Avx2 {
    using T = __m256d;
    static constexpr int kLanes = 4;
    static constexpr int kRowBlocks = 4;  // squares of rows in flight in the row sums
    static T Zero() { return _mm256_setzero_pd(); }
    static T Set1(double x) { return _mm256_set1_pd(x); }
    static T Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, T v) { _mm256_storeu_pd(p, v); }
    static T Strided(const double* p, std::ptrdiff_t s) { return _mm256_set_pd(p[3 * s], p[2 * s], p[s], p[0]); }
    static double First(T v) { return _mm256_cvtsd_f64(v); }
    static T Add(T a, T b) { return _mm256_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm256_mul_pd(a, b); }
    static T Div(T a, T b) { return _mm256_div_pd(a, b); }
    static bool AllFinite(T v) {
        const T magnitude = _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff)));
        const T limit = _mm256_set1_pd(std::numeric_limits<double>::infinity());
        return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, limit, _CMP_LT_OQ)) == 0xF;  // false for NaN
    }
    static void Transpose(T (&p)[4]) { Transpose4x4(p); }
};

}  // namespace
}  // namespace kalimora::kernels

#include "engine/kernels/kernel_body.h"

namespace kalimora::kernels {
const Table detail::kAvx2 = MakeTable<Avx2>(Path::Avx2, "avx2", HasAvx2);
}  // namespace kalimora::kernels

#pragma GCC pop_options
#endif
