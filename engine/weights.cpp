#include "engine/weights.h"

#include <array>

#include "engine/activation.h"
#include "engine/checked.h"
#include "engine/reference_kernels.h"
#include "engine/sigmoid_cache.h"
#include "engine/train_step.h"
#include "engine/vector_kernels.h"

namespace kalimora {

namespace {

// SigmoidDerivative with a single evaluation of the sigmoid, usually the one
// the forward pass left in the cache: the same value without a call to exp.
double Slope(SigmoidLayer layer, std::size_t neuron, double x) {
    const double s = CachedSigmoid(layer, neuron, x);
    return s * (1.0 - s);
}

// Rows of the hidden-output weights summed into the errors at a time: few
// enough to be still in the cache once written, enough to keep each register
// of the errors loaded and stored once for all of them.
constexpr std::size_t kErrorRows = 8;

// Each step is eta * (t - y) * f'(s) * z from left to right, and everything
// but the last factor depends on the output neuron alone: the row is one
// scale times the hidden layer, added element by element.
//
// With somewhere to put them, the back-propagated errors are summed as well,
// in the order of the output neurons, from each group of rows once all of it
// has been written. An overflow ends the routine as it would without them, and
// the errors are then simply not ready: the routine that needs them sums them
// itself from whatever the update left behind.
void UpdateOutputHidden(MainModule& m, BackPropagatedError* out) {
    if (out != nullptr) out->ready = false;
    const int outputs = m.MatrixOutputUpper + 1, hidden = m.MatrixHiddenUpper + 1, inputs = m.MatrixInputUpper + 1;
    if (!kernels::Fits(outputs) || !kernels::Fits(hidden)) return reference::UpdateOutputHiddenWeight(m);
    const double eta = m.WeightCoefficient;
    const kernels::Table& kernel = kernels::Active();
    try {
        alignas(32) std::array<double, kErrorRows> delta;
        if (out != nullptr) out->error.fill(0.0);
        for (std::size_t o = 0; o < static_cast<std::size_t>(outputs); ++o) {
            const double miss = m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o];
            const double slope = Slope(SigmoidLayer::Output, o, m.MatrixOutputSum[o]);
            double* row = m.MatrixHiddenOutputWeight[o].data();
            if (kernel.AddScaledRow(row, eta * miss * slope, m.MatrixHiddenLayer.data(), hidden) < hidden)
                throw OverflowError{};
            if (out == nullptr) continue;
            delta[o % kErrorRows] = miss * slope;
            if (o % kErrorRows == kErrorRows - 1 || o + 1 == static_cast<std::size_t>(outputs)) {
                const std::size_t first = o - o % kErrorRows;
                kernel.AccumulateScaledRows(out->error.data(), m.MatrixHiddenOutputWeight[first].data(),
                                            delta.data(), static_cast<int>(o - first + 1), hidden);
            }
        }
        if (out != nullptr) out->ready = kernels::Fits(inputs);
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kOutputHiddenUpdateErrorText);
    }
}

// The back-propagated error of every hidden neuron depends only on the
// hidden-output weights, which this routine does not change, so all of them
// are summed first (each over the output neurons in order, as its own lane),
// unless the update before summed them already. The first hidden neuron
// already needs every output derivative, so one that overflows stops the
// routine before any weight is written, as it would in the scalar loops.
void UpdateHiddenInput(MainModule& m, const BackPropagatedError* given) {
    const int outputs = m.MatrixOutputUpper + 1, hidden = m.MatrixHiddenUpper + 1, inputs = m.MatrixInputUpper + 1;
    if (!kernels::Fits(outputs) || !kernels::Fits(hidden) || !kernels::Fits(inputs))
        return reference::UpdateHiddenInputWeight(m);
    const double eta = m.WeightCoefficient;
    const kernels::Table& kernel = kernels::Active();
    try {
        alignas(32) LayerVector delta, summed;
        const double* error = summed.data();
        if (given != nullptr && given->ready) {
            error = given->error.data();
        } else {
            for (std::size_t o = 0; o < static_cast<std::size_t>(outputs); ++o)
                delta[o] = (m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o]) *
                           Slope(SigmoidLayer::Output, o, m.MatrixOutputSum[o]);
            kernel.WeightedColumnSums(m.MatrixHiddenOutputWeight.data(), delta.data(), outputs, hidden, summed.data());
        }
        for (std::size_t h = 0; h < static_cast<std::size_t>(hidden); ++h) {
            // A sum that is not finite had a partial sum that was not: the
            // scalar loop stops there, before this row is touched.
            const double scale = eta * Checked(error[h]) * Slope(SigmoidLayer::Hidden, h, m.MatrixHiddenSum[h]);
            if (kernel.AddScaledRow(m.MatrixInputHiddenWeight[h].data(), scale, m.MatrixInputLayer.data(), inputs) <
                inputs)
                throw OverflowError{};
        }
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kHiddenInputUpdateErrorText);
    }
}

}  // namespace

void UpdateOutputHiddenWeight(MainModule& m) { UpdateOutputHidden(m, nullptr); }
void UpdateOutputHiddenWeight(MainModule& m, BackPropagatedError& out) { UpdateOutputHidden(m, &out); }
void UpdateHiddenInputWeight(MainModule& m) { UpdateHiddenInput(m, nullptr); }
void UpdateHiddenInputWeight(MainModule& m, const BackPropagatedError& in) { UpdateHiddenInput(m, &in); }

namespace {

void FillRandom(WeightMatrix& matrix, RandomGenerator& random) {
    for (std::size_t a = 0; a < kCapacity; ++a) {
        auto row = matrix[a];
        for (std::size_t b = 0; b < kCapacity; ++b) row[b] = 2.0 * random.Next() - 1.0;
    }
}

}  // namespace

void ResetInputHiddenWeight(MainModule& m) { FillRandom(m.MatrixInputHiddenWeight, m.Random); }
void ResetHiddenOutputWeight(MainModule& m) { FillRandom(m.MatrixHiddenOutputWeight, m.Random); }

}  // namespace kalimora
