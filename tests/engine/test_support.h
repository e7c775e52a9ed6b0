#pragma once

// What the engine's comparison tests share: random networks whose unused
// entries are NaN, the sizes they are made in, and the suite of one test per
// kernel path.

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "engine/index.h"
#include "engine/main_module.h"
#include "engine/kernels/vector_kernels.h"

namespace kalimora {

namespace kernels {
inline void PrintTo(Path path, std::ostream* out) { *out << Name(path); }
}  // namespace kernels

namespace testing {

inline constexpr double kMax = std::numeric_limits<double>::max();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Short for ToIndex, where a test indexes a lot.
inline std::size_t U(int k) { return ToIndex(k); }

inline int Pick(std::mt19937_64& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
inline double Uniform(std::mt19937_64& rng, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
}

struct Sizes {
    int inputs, hidden, outputs;
};

inline std::ostream& operator<<(std::ostream& out, Sizes s) {
    return out << s.inputs << "-" << s.hidden << "-" << s.outputs;
}

inline void SetSizes(MainModule& m, Sizes s) {
    m.MatrixInputUpper = static_cast<Index16>(s.inputs - 1);
    m.MatrixHiddenUpper = static_cast<Index16>(s.hidden - 1);
    m.MatrixOutputUpper = static_cast<Index16>(s.outputs - 1);
}

// Weights drawn from [-1, 1) inside the sizes and NaN everywhere else: a
// kernel that let an unused lane into a result, or stored one, would show it.
inline void RandomWeights(std::mt19937_64& rng, MainModule& m, Sizes s) {
    const auto fill = [&](WeightMatrix& w, int rows, int columns) {
        for (int r = 0; r < static_cast<int>(kCapacity); ++r)
            for (int c = 0; c < static_cast<int>(kCapacity); ++c)
                w[U(r)][U(c)] = r < rows && c < columns ? Uniform(rng, -1.0, 1.0) : kNaN;
    };
    fill(m.MatrixInputHiddenWeight, s.hidden, s.inputs);
    fill(m.MatrixHiddenOutputWeight, s.outputs, s.hidden);
}

// A suite whose every test runs once per kernel path, skipped where the
// processor cannot run it: instantiate it with KALIMORA_ON_EVERY_PATH.
class PathTest : public ::testing::TestWithParam<kernels::Path> {
protected:
    void SetUp() override {
        if (!kernels::Supported(GetParam())) GTEST_SKIP() << kernels::Name(GetParam()) << " is not supported here";
    }
};

inline std::string PathName(const ::testing::TestParamInfo<kernels::Path>& param) {
    return kernels::Name(param.param);
}

}  // namespace testing
}  // namespace kalimora

#define KALIMORA_ON_EVERY_PATH(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Paths, Suite,                                                                     \
                             ::testing::Values(::kalimora::kernels::Path::Portable,                            \
                                               ::kalimora::kernels::Path::Sse2, ::kalimora::kernels::Path::Avx2, \
                                               ::kalimora::kernels::Path::Avx512),                             \
                             ::kalimora::testing::PathName)
