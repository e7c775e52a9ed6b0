// The portable path: one double per "register", plain C++ that any processor
// runs, and the path every other one must agree with.
#include <cmath>

#include "engine/kernels/vector_kernels.h"

namespace kalimora::kernels {
namespace {

struct Scalar {
    using T = double;
    static constexpr int kLanes = 1;
    static constexpr int kRowBlocks = 8;  // squares of rows in flight in the row sums
    static T Zero() { return 0.0; }
    static T Set1(double x) { return x; }
    static T Load(const double* p) { return *p; }
    static void Store(double* p, T v) { *p = v; }
    static T Strided(const double* p, std::ptrdiff_t) { return *p; }
    static double First(T v) { return v; }
    static T Add(T a, T b) { return a + b; }
    static T Sub(T a, T b) { return a - b; }
    static T Mul(T a, T b) { return a * b; }
    static T Div(T a, T b) { return a / b; }
    static bool AllFinite(T v) { return std::isfinite(v); }
    static void Transpose(T (&)[1]) {}
};

bool Always() { return true; }

}  // namespace
}  // namespace kalimora::kernels

#include "engine/kernels/kernel_body.h"

namespace kalimora::kernels {
const Table detail::kPortable = MakeTable<Scalar>(Path::Portable, "portable", Always);
}  // namespace kalimora::kernels
