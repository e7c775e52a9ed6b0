// The SSE2 path: two doubles per register, on every x86-64 processor.
#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstdint>
#include <limits>

#include "engine/kernels/vector_kernels.h"

#pragma GCC push_options
#pragma GCC target("sse2")

namespace kalimora::kernels {
namespace {

struct Sse2 {
    using T = __m128d;
    static constexpr int kLanes = 2;
    static constexpr int kRowBlocks = 4;  // squares of rows in flight in the row sums
    static T Zero() { return _mm_setzero_pd(); }
    static T Set1(double x) { return _mm_set1_pd(x); }
    // Unaligned load: p needs no 16-byte boundary, but both p[0] and p[1] must be readable.
    static T Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, T v) { _mm_storeu_pd(p, v); }
    // Lane 0 takes p[0] and lane 1 takes p[s], with nothing between them read: a stride of 3 gives
    // {p[0], p[3]}.
    static T Strided(const double* p, std::ptrdiff_t s) { return _mm_loadh_pd(_mm_load_sd(p), p + s); }
    static double First(T v) { return _mm_cvtsd_f64(v); }
    static T Add(T a, T b) { return _mm_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm_mul_pd(a, b); }
    static T Div(T a, T b) { return _mm_div_pd(a, b); }
    static bool AllFinite(T v) {
        // Clearing the sign bit turns minus infinity into plus infinity, so one less-than test
        // rejects both; the mask is 3 only when both lanes pass.
        const T magnitude = _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)));
        // false for NaN as well
        return _mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(std::numeric_limits<double>::infinity()))) == 3;
    }
    static void Transpose(T (&p)[2]) {
        // Kept aside because the high unpack still needs the old p[0]: rows {1, 2} and {3, 4}
        // become {1, 3} and {2, 4}.
        const T column0 = _mm_unpacklo_pd(p[0], p[1]);
        p[1] = _mm_unpackhi_pd(p[0], p[1]);
        p[0] = column0;
    }
};

// SSE2 belongs to the x86-64 baseline, so no processor query is needed.
bool Always() { return true; }

}  // namespace
}  // namespace kalimora::kernels

#include "engine/kernels/kernel_body.h"

namespace kalimora::kernels {
const Table detail::kSse2 = MakeTable<Sse2>(Path::Sse2, "sse2", Always);
}  // namespace kalimora::kernels

#pragma GCC pop_options
#endif
