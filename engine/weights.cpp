#include "engine/weights.h"

#include <array>
#include <cmath>

#include "engine/checked.h"
#include "engine/index.h"
#include "engine/neuron.h"
#include "engine/reference_kernels.h"
#include "engine/sigmoid_cache.h"
#include "engine/kernels/vector_kernels.h"

namespace kalimora {

namespace {

// The logistic's slope at x with a single evaluation of the sigmoid, usually
// the one the forward pass left in the memo: the same value without a call to
// exp. False where the sigmoid overflows.
bool TakeSlope(MainModule& m, SigmoidLayer layer, std::size_t neuron, double x, double& slope) {
    double y = 0.0;
    if (!m.Engine.Memo().TakeLogistic(layer, neuron, x, y)) return false;
    slope = LogisticSlope(y);
    return true;
}

// Each step is eta * (t - y) * f'(s) * z from left to right, and everything
// but the last factor depends on the output neuron alone: the row is one
// scale times the hidden layer, added element by element.
RoutineResult UpdateOutputHidden(MainModule& m) {
    const int outputs = m.MatrixOutputUpper + 1, hidden = m.MatrixHiddenUpper + 1;
    // Sizes outside 1..200 never come from the settings or the reader; the
    // scalar loops stand guard, as in the forward routines.
    if (!kernels::Fits(outputs) || !kernels::Fits(hidden)) return reference::UpdateOutputHiddenWeight(m);
    const double eta = m.WeightCoefficient;
    const kernels::Table& kernel = m.Engine.Kernels();
    for (std::size_t o = 0; o < ToIndex(outputs); ++o) {
        const double miss = m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o];
        double slope = 0.0;
        if (!TakeSlope(m, SigmoidLayer::Output, o, m.MatrixOutputSum[o], slope) ||
            kernel.AddScaledRow(m.MatrixHiddenOutputWeight[o].data(), eta * miss * slope, m.MatrixHiddenLayer.data(),
                                hidden) < hidden)
            return ShowFailure(m.Ui(), Message::OutputHiddenUpdateOverflow);
    }
    return {};
}

// The back-propagated error of every hidden neuron depends only on the
// hidden-output weights, which this routine does not change, so all of them
// are summed first, each over the output neurons in order, as its own lane.
// The first hidden neuron already needs every output derivative, so one that
// overflows stops the routine before any weight is written, as it would in
// the scalar loops.
RoutineResult UpdateHiddenInput(MainModule& m) {
    const int outputs = m.MatrixOutputUpper + 1, hidden = m.MatrixHiddenUpper + 1, inputs = m.MatrixInputUpper + 1;
    if (!kernels::Fits(outputs) || !kernels::Fits(hidden) || !kernels::Fits(inputs))
        return reference::UpdateHiddenInputWeight(m);
    const double eta = m.WeightCoefficient;
    const kernels::Table& kernel = m.Engine.Kernels();
    const auto failed = [&m] { return ShowFailure(m.Ui(), Message::HiddenInputUpdateOverflow); };
    alignas(64) LayerVector delta, error;
    for (std::size_t o = 0; o < ToIndex(outputs); ++o) {
        double slope = 0.0;
        if (!TakeSlope(m, SigmoidLayer::Output, o, m.MatrixOutputSum[o], slope)) return failed();
        delta[o] = (m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o]) * slope;
    }
    const int lanes = (hidden + kernel.lanes - 1) / kernel.lanes * kernel.lanes;
    kernel.SumColumns({m.MatrixHiddenOutputWeight.data(), kernels::kStride, outputs}, {0, lanes}, delta.data(),
                      error.data());
    for (std::size_t h = 0; h < ToIndex(hidden); ++h) {
        // A sum that is not finite had a partial sum that was not: the
        // scalar loop stops there, before this row is touched.
        double slope = 0.0;
        if (!std::isfinite(error[h]) || !TakeSlope(m, SigmoidLayer::Hidden, h, m.MatrixHiddenSum[h], slope) ||
            kernel.AddScaledRow(m.MatrixInputHiddenWeight[h].data(), eta * error[h] * slope, m.MatrixInputLayer.data(),
                                inputs) < inputs)
            return failed();
    }
    return {};
}

}  // namespace

RoutineResult UpdateOutputHiddenWeight(MainModule& m) {
    ++m.WeightsVersion;
    return UpdateOutputHidden(m);
}
RoutineResult UpdateHiddenInputWeight(MainModule& m) {
    ++m.WeightsVersion;
    return UpdateHiddenInput(m);
}

namespace {

void FillRandom(WeightMatrix& matrix, RandomGenerator& random) {
    for (std::size_t a = 0; a < kCapacity; ++a) {
        auto row = matrix[a];
        for (std::size_t b = 0; b < kCapacity; ++b) row[b] = 2.0 * random.Next() - 1.0;
    }
}

}  // namespace

void ResetInputHiddenWeight(MainModule& m) {
    FillRandom(m.MatrixInputHiddenWeight, m.Random);
    ++m.NetworkGeneration;
}
void ResetHiddenOutputWeight(MainModule& m) {
    FillRandom(m.MatrixHiddenOutputWeight, m.Random);
    ++m.NetworkGeneration;
}

}  // namespace kalimora
