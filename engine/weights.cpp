#include "engine/weights.h"

#include "engine/activation.h"
#include "engine/checked.h"

namespace kalimora {

// Each product is evaluated from left to right, and the derivative comes from
// the stored weighted sums, not from the stored activations.
void UpdateOutputHiddenWeight(MainModule& m) {
    const double eta = m.WeightCoefficient;
    try {
        for (int o = 0; o <= m.MatrixOutputUpper; ++o) {
            const auto uo = static_cast<std::size_t>(o);
            auto weights = m.MatrixHiddenOutputWeight[uo];
            for (int h = 0; h <= m.MatrixHiddenUpper; ++h) {
                const auto uh = static_cast<std::size_t>(h);
                const double step = eta * (m.MatrixTeachLayer[uo] - m.MatrixOutputLayer[uo]) *
                                    SigmoidDerivative(m.MatrixOutputSum[uo]) * m.MatrixHiddenLayer[uh];
                weights[uh] = Checked(weights[uh] + step);
            }
        }
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kOutputHiddenUpdateErrorText);
    }
}

void UpdateHiddenInputWeight(MainModule& m) {
    const double eta = m.WeightCoefficient;
    try {
        for (int h = 0; h <= m.MatrixHiddenUpper; ++h) {
            const auto uh = static_cast<std::size_t>(h);
            double e = 0.0;
            for (int o = 0; o <= m.MatrixOutputUpper; ++o) {
                const auto uo = static_cast<std::size_t>(o);
                e = Checked(e + (m.MatrixTeachLayer[uo] - m.MatrixOutputLayer[uo]) *
                                    SigmoidDerivative(m.MatrixOutputSum[uo]) * m.MatrixHiddenOutputWeight[uo][uh]);
            }
            auto weights = m.MatrixInputHiddenWeight[uh];
            for (int i = 0; i <= m.MatrixInputUpper; ++i) {
                const auto ui = static_cast<std::size_t>(i);
                const double step = eta * e * SigmoidDerivative(m.MatrixHiddenSum[uh]) * m.MatrixInputLayer[ui];
                weights[ui] = Checked(weights[ui] + step);
            }
        }
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kHiddenInputUpdateErrorText);
    }
}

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
