#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "engine/main_module.h"
#include "support/recording_window_port.h"

namespace kalimora::testing {

// A data matrix written out row by row.
inline DataMatrix MakeData(std::initializer_list<std::initializer_list<double>> rows) {
    DataMatrix d;
    d.RowUpper = static_cast<Index16>(rows.size() - 1);
    d.ColumnUpper = static_cast<Index16>(rows.begin()->size() - 1);
    d.Values.clear();
    for (const auto& row : rows) d.Values.insert(d.Values.end(), row);
    return d;
}

// A fresh module wired to a recording window, with helpers to set a small
// network by hand.
class NetworkTest : public ::testing::Test {
public:
    std::unique_ptr<MainModule> module = std::make_unique<MainModule>();
    MainModule& m = *module;
    RecordingWindowPort window;

    NetworkTest() { m.Window = &window; }

    void SetSizes(int inputs, int hidden, int outputs) {
        m.MatrixInputUpper = static_cast<Index16>(inputs - 1);
        m.MatrixHiddenUpper = static_cast<Index16>(hidden - 1);
        m.MatrixOutputUpper = static_cast<Index16>(outputs - 1);
    }
    static void SetRow(WeightMatrix& w, std::size_t row, std::initializer_list<double> values) {
        std::size_t c = 0;
        for (double v : values) w[row][c++] = v;
    }
    static void SetVector(LayerVector& v, std::initializer_list<double> values) {
        std::size_t c = 0;
        for (double x : values) v[c++] = x;
    }
    // The hand-set 2-3-2 network whose forward passes and updates the tests
    // work out by hand: inputs (1, 0.5), teach values (1, 0).
    void SetTwoThreeTwo() {
        SetSizes(2, 3, 2);
        SetVector(m.MatrixInputLayer, {1.0, 0.5});
        SetVector(m.MatrixTeachLayer, {1.0, 0.0});
        SetRow(m.MatrixInputHiddenWeight, 0, {0.5, -0.5});
        SetRow(m.MatrixInputHiddenWeight, 1, {0.25, 0.75});
        SetRow(m.MatrixInputHiddenWeight, 2, {-1.0, 0.125});
        SetRow(m.MatrixHiddenOutputWeight, 0, {0.5, -0.25, 1.0});
        SetRow(m.MatrixHiddenOutputWeight, 1, {-0.75, 0.5, 0.25});
    }
    // Fills everything, in use or not, with a value no routine would produce,
    // so that a test can see which elements a routine touched.
    void FillWithSentinel(double sentinel) {
        for (LayerVector* v : {&m.MatrixInputLayer, &m.MatrixHiddenSum, &m.MatrixHiddenLayer, &m.MatrixOutputSum,
                               &m.MatrixOutputLayer, &m.MatrixResultLayer, &m.MatrixTeachLayer})
            v->fill(sentinel);
    }
};

}  // namespace kalimora::testing
