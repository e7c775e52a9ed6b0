#include "engine/reference_kernels.h"

#include "engine/activation.h"
#include "engine/checked.h"
#include "engine/weights.h"

namespace kalimora::reference {

// The sums accumulate in the vector element itself, from 0 in index order, so
// that an overflow part-way leaves the last finite partial sum in place.
bool CalculateInputHidden(MainModule& m) {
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
        return false;
    }
    return true;
}

bool CalculateHiddenOutput(MainModule& m) {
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
        return false;
    }
    for (int o = 0; o <= m.MatrixOutputUpper; ++o) {
        const auto uo = static_cast<std::size_t>(o);
        m.MatrixResultLayer[uo] = m.Threshold > m.MatrixOutputLayer[uo] ? 0.0 : 1.0;
    }
    return true;
}

// Each product is evaluated from left to right, and the derivative comes from
// the stored weighted sums, not from the stored activations.
bool UpdateOutputHiddenWeight(MainModule& m) {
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
        return false;
    }
    return true;
}

bool UpdateHiddenInputWeight(MainModule& m) {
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
        return false;
    }
    return true;
}

}  // namespace kalimora::reference
