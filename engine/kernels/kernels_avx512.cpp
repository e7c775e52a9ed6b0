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
// GCC 12 takes the undefined register its own AVX-512 shuffle intrinsics
// start from for a variable that may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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
    static double First(T v) { return _mm512_cvtsd_f64(v); }
    static T Add(T a, T b) { return _mm512_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm512_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm512_mul_pd(a, b); }
    static T Div(T a, T b) { return _mm512_div_pd(a, b); }
    static bool AllFinite(T v) {
        const T limit = _mm512_set1_pd(std::numeric_limits<double>::infinity());
        return _mm512_cmp_pd_mask(_mm512_abs_pd(v), limit, _CMP_LT_OQ) == 0xFF;  // false for NaN
    }

    // The row sums take one square of eight rows at a time across the whole
    // range of columns: the square's rows lie one after another in memory,
    // so the sweep reads a single stream, and the three rounds of shuffles
    // of a square of eight move twice the doubles per instruction of the
    // two rounds of a square of four.
    static constexpr int kRowBlocks = 1;
    // Round one pairs neighbouring rows within each 128-bit quarter, rounds
    // two and three gather the quarters: register j then holds column j of
    // the eight rows, row r in lane r.
    static void Transpose(T (&p)[8]) {
        const T t0 = _mm512_unpacklo_pd(p[0], p[1]), t1 = _mm512_unpackhi_pd(p[0], p[1]);
        const T t2 = _mm512_unpacklo_pd(p[2], p[3]), t3 = _mm512_unpackhi_pd(p[2], p[3]);
        const T t4 = _mm512_unpacklo_pd(p[4], p[5]), t5 = _mm512_unpackhi_pd(p[4], p[5]);
        const T t6 = _mm512_unpacklo_pd(p[6], p[7]), t7 = _mm512_unpackhi_pd(p[6], p[7]);
        // Quarters 0 and 2 of the first, then of the second (0x88), or
        // quarters 1 and 3 (0xDD).
        const T u0 = _mm512_shuffle_f64x2(t0, t2, 0x88), u1 = _mm512_shuffle_f64x2(t1, t3, 0x88);
        const T u2 = _mm512_shuffle_f64x2(t0, t2, 0xDD), u3 = _mm512_shuffle_f64x2(t1, t3, 0xDD);
        const T u4 = _mm512_shuffle_f64x2(t4, t6, 0x88), u5 = _mm512_shuffle_f64x2(t5, t7, 0x88);
        const T u6 = _mm512_shuffle_f64x2(t4, t6, 0xDD), u7 = _mm512_shuffle_f64x2(t5, t7, 0xDD);
        p[0] = _mm512_shuffle_f64x2(u0, u4, 0x88);
        p[1] = _mm512_shuffle_f64x2(u1, u5, 0x88);
        p[2] = _mm512_shuffle_f64x2(u2, u6, 0x88);
        p[3] = _mm512_shuffle_f64x2(u3, u7, 0x88);
        p[4] = _mm512_shuffle_f64x2(u0, u4, 0xDD);
        p[5] = _mm512_shuffle_f64x2(u1, u5, 0xDD);
        p[6] = _mm512_shuffle_f64x2(u2, u6, 0xDD);
        p[7] = _mm512_shuffle_f64x2(u3, u7, 0xDD);
    }
};

}  // namespace
}  // namespace kalimora::kernels

#include "engine/kernels/kernel_body.h"

namespace kalimora::kernels {
const Table detail::kAvx512 = MakeTable<Avx512>(Path::Avx512, "avx512", HasAvx512);
}  // namespace kalimora::kernels

#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
