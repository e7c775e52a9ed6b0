#pragma once

// Bit-for-bit comparison of two modules, for the tests that hold the fast
// routines and the training run against the scalar loops.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <ios>
#include <sstream>
#include <string>

#include "engine/main_module.h"

namespace kalimora::testing {

inline std::string Hex(double x) {
    std::ostringstream out;
    out << std::hexfloat << x << " (bits " << std::hex << std::bit_cast<std::uint64_t>(x) << ")";
    return out.str();
}

// Bit for bit, over the whole capacity: a routine must not touch what lies
// outside the current sizes either.
inline ::testing::AssertionResult SameState(const MainModule& fast, const MainModule& ref) {
    const struct {
        const char* name;
        const LayerVector MainModule::*vector;
    } vectors[] = {
        {"MatrixInputLayer", &MainModule::MatrixInputLayer},   {"MatrixHiddenSum", &MainModule::MatrixHiddenSum},
        {"MatrixHiddenLayer", &MainModule::MatrixHiddenLayer}, {"MatrixOutputSum", &MainModule::MatrixOutputSum},
        {"MatrixOutputLayer", &MainModule::MatrixOutputLayer}, {"MatrixResultLayer", &MainModule::MatrixResultLayer},
        {"MatrixTeachLayer", &MainModule::MatrixTeachLayer}};
    for (const auto& v : vectors) {
        const LayerVector &a = fast.*v.vector, &b = ref.*v.vector;
        for (std::size_t k = 0; k < kCapacity; ++k)
            if (std::memcmp(&a[k], &b[k], sizeof(double)) != 0)
                return ::testing::AssertionFailure()
                       << v.name << "[" << k << "]: fast " << Hex(a[k]) << ", reference " << Hex(b[k]);
    }
    const struct {
        const char* name;
        const WeightMatrix MainModule::*matrix;
    } matrices[] = {{"MatrixInputHiddenWeight", &MainModule::MatrixInputHiddenWeight},
                    {"MatrixHiddenOutputWeight", &MainModule::MatrixHiddenOutputWeight}};
    for (const auto& w : matrices) {
        const WeightMatrix &a = fast.*w.matrix, &b = ref.*w.matrix;
        for (std::size_t r = 0; r < kCapacity; ++r)
            for (std::size_t c = 0; c < kCapacity; ++c)
                if (std::memcmp(&a[r][c], &b[r][c], sizeof(double)) != 0)
                    return ::testing::AssertionFailure() << w.name << "[" << r << "][" << c << "]: fast "
                                                         << Hex(a[r][c]) << ", reference " << Hex(b[r][c]);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kalimora::testing
