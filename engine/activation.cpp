#include "engine/activation.h"

#include <cmath>

#include "engine/checked.h"

namespace kalimora {

double Sigmoid(double x) {
    const double e = Checked(std::exp(-x));
    return 1.0 / (1.0 + e);
}

double SigmoidDerivative(double x) { return Sigmoid(x) * (1.0 - Sigmoid(x)); }

// The sums accumulate in the vector element itself, from 0 in index order, so
// that an overflow part-way leaves the last finite partial sum in place.
void CalculateInputHidden(MainModule& m) {
    try {
        for (int h = 0; h <= m.MatrixHiddenUpper; ++h) {
            const auto weights = m.MatrixInputHiddenWeight[static_cast<std::size_t>(h)];
            double& sum = m.MatrixHiddenSum[static_cast<std::size_t>(h)];
            sum = 0.0;
            for (int i = 0; i <= m.MatrixInputUpper; ++i) {
                const auto ui = static_cast<std::size_t>(i);
                sum = Checked(sum + weights[ui] * m.MatrixInputLayer[ui]);
            }
            m.MatrixHiddenLayer[static_cast<std::size_t>(h)] = Sigmoid(sum);
        }
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kInputHiddenErrorText);
    }
}

void CalculateHiddenOutput(MainModule& m) {
    try {
        for (int o = 0; o <= m.MatrixOutputUpper; ++o) {
            const auto weights = m.MatrixHiddenOutputWeight[static_cast<std::size_t>(o)];
            double& sum = m.MatrixOutputSum[static_cast<std::size_t>(o)];
            sum = 0.0;
            for (int h = 0; h <= m.MatrixHiddenUpper; ++h) {
                const auto uh = static_cast<std::size_t>(h);
                sum = Checked(sum + weights[uh] * m.MatrixHiddenLayer[uh]);
            }
            m.MatrixOutputLayer[static_cast<std::size_t>(o)] = Sigmoid(sum);
        }
    } catch (const OverflowError&) {
        // An error in the first loop skips the thresholding as well.
        m.Ui().ShowErrorMessage(kHiddenOutputErrorText);
        return;
    }
    for (int o = 0; o <= m.MatrixOutputUpper; ++o) {
        const auto uo = static_cast<std::size_t>(o);
        m.MatrixResultLayer[uo] = m.Threshold > m.MatrixOutputLayer[uo] ? 0.0 : 1.0;
    }
}

}  // namespace kalimora
