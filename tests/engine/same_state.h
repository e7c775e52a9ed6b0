/*
 * Gives tests two independent checks that return a gtest AssertionResult, so a failure carries its
 * own message. SameState walks the layer vectors and weight matrices of two modules, and
 * SameHistory walks their learning histories. Both stop at the first difference and print the
 * doubles there through Hex. Neither changes a module, and SameState does not compare the current
 * sizes or the settings.
 */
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

// Shows a double exactly, then its raw bits, since two NaNs can print alike and still differ in
// their bits. For 1.0 the bits read 3ff0000000000000.
inline std::string Hex(double x) {
    std::ostringstream out;
    out << std::hexfloat << x << " (bits " << std::hex << std::bit_cast<std::uint64_t>(x) << ")";
    return out.str();
}

// Bit for bit, over the whole capacity: a routine must not touch what lies
// outside the current sizes either.
inline ::testing::AssertionResult SameState(const MainModule& fast, const MainModule& ref) {
    // Member pointers let one loop read the same array from both modules. A layer vector without
    // an entry here is not compared.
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

// The learning histories: the same series with the same keys, and every
// point to the last bit.
inline ::testing::AssertionResult SameHistory(const MainModule& fast, const MainModule& ref) {
    const auto &a = fast.History.Series(), &b = ref.History.Series();
    // The sizes must agree before the loop, which indexes both lists by the length of the first.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "series: fast " << a.size() << ", reference " << b.size();
    for (std::size_t s = 0; s < a.size(); ++s) {
        if (!(a[s].Key() == b[s].Key()) || a[s].RowCount() != b[s].RowCount())
            return ::testing::AssertionFailure() << "series " << s << " follows another network or data set";
        const auto &pa = a[s].Points(), &pb = b[s].Points();
        if (pa.size() != pb.size())
            return ::testing::AssertionFailure()
                   << "series " << s << ": fast " << pa.size() << " points, reference " << pb.size();
        // Only the error is a double and needs the bitwise test, which lets the same NaN on both
        // sides pass. The message names the pass from the reference, so if the pass numbers
        // themselves differ, the fast one is not shown.
        for (std::size_t k = 0; k < pa.size(); ++k)
            if (pa[k].pass != pb[k].pass || std::memcmp(&pa[k].error, &pb[k].error, sizeof(double)) != 0 ||
                pa[k].rightRows != pb[k].rightRows || pa[k].finite != pb[k].finite || pa[k].rows != pb[k].rows)
                return ::testing::AssertionFailure()
                       << "series " << s << " pass " << pb[k].pass << ": fast " << Hex(pa[k].error) << " "
                       << pa[k].rightRows << " of " << pa[k].rows << (pa[k].finite ? "" : " not finite")
                       << ", reference " << Hex(pb[k].error) << " " << pb[k].rightRows << " of " << pb[k].rows
                       << (pb[k].finite ? "" : " not finite");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kalimora::testing
